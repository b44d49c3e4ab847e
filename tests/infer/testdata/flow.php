<?php
function f($a, &$b, ...$c) {
  echo $x;
  if (c()) { $y = 1; }
  return $y;
}
function g() {
  $u = 1;
  if (isset($z)) { echo $z; }
  $found = null;
  foreach ([1] as $v) { $found = $v; }
  return $found ?? null;
}
function h() { if (c()) { $x = 1; return; } else { f(); } echo $x; }
class K { function m() { $this->a(); $g = static function () use ($q) { return $q; }; } }
echo $top;
