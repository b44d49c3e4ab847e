<?php
namespace App;

class Right
{
    public function go(): void
    {
        goto done;
    }
}
