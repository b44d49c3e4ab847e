<?php
namespace Tests;

class DerivedTest extends BaseCase
{
    public function testDerived(): void
    {
    }
}
