<?php
namespace App;

class Db {}
class Mailer {}
class Container { public function get(string $id): mixed { return null; } }
class Factory { public static function make(string $id): object { return new \stdClass(); } }
function app(string $id): mixed { return null; }

function run(Container $c): void
{
    $db = app('db');
    $other = app('other');
    $mailer = $c->get(Mailer::class);
    $made = Factory::make('mailer');
}
