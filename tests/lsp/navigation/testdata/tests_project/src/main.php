<?php
namespace App;

$greeter = new Greeter();
echo helper('x'), $greeter->greet(new Util\Alpha(), new Util\Zeta());
