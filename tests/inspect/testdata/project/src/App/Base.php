<?php
namespace App;

const LIMIT = 10;

function helper(): bool
{
    return true;
}

abstract class Base
{
}
