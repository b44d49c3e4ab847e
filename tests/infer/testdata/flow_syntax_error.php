<?php
function f() {
  echo $x;
}
$a = ;
function g($p) { $q = 1; }
echo $top;
