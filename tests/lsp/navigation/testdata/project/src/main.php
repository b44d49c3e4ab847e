<?php
require __DIR__ . '/Util/Tool.php';

use App\Greeter;
use App\Util\Tool;

$greeter = new Greeter(new Tool());
echo $greeter->speak();
echo 'App\Greeter';
