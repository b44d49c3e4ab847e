<?php
namespace Acme\Tests;

class VendorTest extends \PHPUnit\Framework\TestCase
{
    public function testVendor(): void
    {
    }
}

test('vendor pest', function () {
});
