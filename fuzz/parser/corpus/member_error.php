	<?php
class C {
    public function a() {}
    public 123;
    public function b() {}
}
