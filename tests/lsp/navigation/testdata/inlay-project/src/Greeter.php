<?php
namespace App;

trait Greets
{
}

class Greeter
{
    use Greets;
}
