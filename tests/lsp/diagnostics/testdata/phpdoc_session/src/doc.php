<?php
namespace App;

/**
 * Sums.
 * @param int $gone
 * @return int
 */
function sum(int $a, int $b, int $c): string
{
    return (string) ($a + $b + $c);
}

/**
 * Reads.
 * @param string $file
 */
function read(string $path): string
{
    return $path;
}

function undocumented(int $x): int { return $x; }
