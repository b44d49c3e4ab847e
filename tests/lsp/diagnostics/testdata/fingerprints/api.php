<?php
namespace App;

use Other\Thing;

interface Shape {}

class Box implements Shape {
    public function area(int $w, float ...$h): float { return $w; }
}

function run(): void {
    global $count;
    $count = strlen('x') + 1;
    new Box();
}
