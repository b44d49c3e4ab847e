<?php
class Box
{
    public $v;

    public function __construct($v)
    {
        $this->v = $v;
    }
}

function add($a, $b)
{
    $sum = $a + $b;
    return $sum;
}
