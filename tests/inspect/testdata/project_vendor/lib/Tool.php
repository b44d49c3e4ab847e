<?php
namespace Lib;

class Tool
{
    public function make(): object
    {
        return $this;
    }
}
