<?php
namespace App;

/**
 * Greets people.
 */
class Greeter
{
    /** Says hi. */
    public function hi(string $who): string { return $who; }
}

enum Suit: string
{
    case Hearts = 'H';
}
