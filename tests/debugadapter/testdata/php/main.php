<?php
require __DIR__ . '/sub dir/lib.php';

$count = 3;
$name = "Ann";
$list = [1, 2, 3];
$box = new Box(5);
$total = add($count, 4);
echo "total $total\n";
