<?php
namespace App;

use Unused\Thing;
use Models\Used;
use function Lib\helper;
// keep this comment
use Lib\{Alpha, Beta};

/**
 * @param Beta $b
 * @throws Problem
 */
function f(Used $u, Foo $f, Bar $bar) { helper(); return new Gamma(); }
