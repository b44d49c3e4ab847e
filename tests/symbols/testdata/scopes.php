<?php
namespace App;

use Lib\Mail;

class User {
    public function save() {
        return array_map(fn($x) => $x, []);
    }
}

function helper() {}

namespace Other;

$o = new class {};
