<?php
namespace App;

/** @deprecated use run() */
function old(): never { exit; }

/**
 * Adds.
 * @param string $a
 * @param int $gone
 * @return int
 */
function add(int $a, int $b): string
{
    return 'x';
}

class Box
{
    /** @return static */
    public function me(): self { return $this; }

    public function undocumented($x) {}
}
