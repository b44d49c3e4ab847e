	<?php
if ($a) echo 1; elseif ($b) echo 2; else echo 3;
if ($a) { } else if ($b) { }
while ($a) { break; }
while ($b) { do { continue 2; } while ($a); }
for ($i = 0, $j = 1; $i; $i++, $j++) ;
for (;;) {}
switch ($a) { case 1: echo 1; case 2; default: break; }
switch ($a) { ; case 1: }
foreach ($a as $v) {}
foreach ($a as $k => $v) {}
foreach ($a as &$v) {}
foreach ($a as $k => &self::$x) {}
foreach ($a as [$x, $y]) {}
foreach ($a as list($x, $y)) {}
declare(ticks=2);
declare(ticks=1) { }
