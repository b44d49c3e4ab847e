<?php
namespace App\Web;

use App\Lib\Other;

class Page
{
    public function show(Other $o)
    {
        $o->ru
        new Toolb
    }
}
