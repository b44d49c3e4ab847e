<?php
namespace Tests;

abstract class BaseCase extends \PHPUnit\Framework\TestCase
{
}
