<?php
namespace Tests;

class BothTest extends BaseCase
{
    public function testClassBased(): void
    {
    }
}

test('function style', function () {
});
