<?php
namespace App;

use App\Util\Helper;

require_once __DIR__ . "/b.php";

class Greeter extends Helper {
    public function greet(string $who): string { return helper_format($who); }
}
