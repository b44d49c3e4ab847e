<?php
namespace App;

use Lib\Unused;

class Main
{
    private $unusedProp;

    private function unusedMethod()
    {
    }

    public function run()
    {
        $u = new User();
        $w = new \Lib\Widget();
        return [$u, $w];
    }
}
