<?php
class C {
  /** FIXME: the name */
  public function m(): void { undefined_call(); }
}
