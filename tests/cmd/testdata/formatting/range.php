<?php
$a = 1;
$b = 2;
if($a){
echo $b;
}
$c = 3;
$d = 4;
