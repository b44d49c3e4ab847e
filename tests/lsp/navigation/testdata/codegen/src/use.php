<?php
namespace App\Shapes;

$u = new Unit();
echo $u->label, $u->label();
