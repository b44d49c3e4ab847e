<?php
namespace App;

require __DIR__ . '/b.php';

use Vendor\Thing;

class Widget extends Base implements \Countable
{
    public function count(): int { return 0; }
}

function helper() {}

$g = 1;
class_alias(Widget::class, 'App\WidgetAlias');
