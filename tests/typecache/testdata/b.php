<?php
namespace App\Util;

class Helper {}

function helper_format(string $s): string { return strtoupper($s); }
