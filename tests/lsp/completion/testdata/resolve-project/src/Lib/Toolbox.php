<?php
namespace App\Lib;

/**
 * Holds the tools.
 */
class Toolbox {}
