<?php
class Kept {
    public function ok() {}
}
$x = ;
function after() { return 1 }
const KEEP = 1;
