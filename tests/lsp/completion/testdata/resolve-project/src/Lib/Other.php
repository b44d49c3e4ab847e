<?php
namespace App\Lib;

class Other
{
    /**
     * Runs it once.
     */
    public function run(): void {}
}
