<?php
namespace Shop;

interface Priced {}
abstract class Item implements Priced {}

const UNREAD = 1;

function never_called() {}

function called() {}

class Cart {
    private $onlyWritten;
    private $onlyRead;
    private $both;
    private $nothing;
    private static $counter = 0;

    public function __construct(private int $promoted) {}

    public function run() {
        $this->onlyWritten = 1;
        echo $this->onlyRead;
        $this->both = $this->both + 1;
        $this->used();
        self::$counter++;
        return $this->promoted;
    }

    private function used() {}
    private function unused() {}
    private function calledElsewhere() {}
    private function __clone() {}
    private const HIDDEN = 1;
}

class Unused {} // @phpstan-ignore-line

class NeverUsed {}
