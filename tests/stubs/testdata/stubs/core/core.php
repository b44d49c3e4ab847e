<?php
// A hand-written stub set: versioned declarations, duplicates, a class
// hierarchy whose edges must survive the cache, an optional parameter.

namespace {

const E_ALL = 32767;

#[PhpStormStubsElementAvailable(to: '7.4')]
function each(array &$array): array {}

#[PhpStormStubsElementAvailable(from: '8.0')]
function each(array $array): array|false {}

function twice(int $a) {}

function twice(string $a) {}

#[PhpStormStubsElementAvailable('9.0')]
function future(int $a) {}

#[PhpStormStubsElementAvailable('9.1')]
function future(string $a) {}

/**
 * @param int $flags [optional]
 */
function with_optional(string $text, int $flags): string {}

class Base
{
    public function run(): void {}
}

class Child extends Base
{
}

/** @var array<int, string> $argv */
$argv = [];
}
