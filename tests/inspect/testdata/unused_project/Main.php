<?php
namespace App;

use Shop\Cart;
use function Shop\called;

class Book extends \Shop\Item {}

function main(Cart $cart, $other) {
    called();
    $other->calledElsewhere();
    return new Book();
}
main(new Cart(1), null);
