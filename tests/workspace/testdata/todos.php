<?php
// TODO(high): fix
class Mailer {
    /**
     * FIXME: urgent resend
     * @deprecated use send()
     */
    public function send() {} // NOTE done */
}
