<?php
declare(strict_types=1);

namespace App;

function noValue(): void { return 1; }
function ends(): never { echo 1; }
function total(array $a): int {
    foreach ($a as $k => $k) {
        switch ($k) {
            case 1:
                log1();
            case 2;
                break 3;
            default:
                continue;
        }
    }
}
function table(): array {
    return [1 => 'a', '1' => 'b', 'x' => 1, [2] => 3];
}
function after(): int {
    throw new \RuntimeException('x');
    return 1;
}
function log1(): void {}
function opt($a = 1, $b) {}
abstract class Shape {
    abstract private function area();
    public static function __get($name) {}
}
final class Guard {
    public function fail(): never { throw new \LogicException('x'); }
    public static function stop(): never { exit(1); }
    public function check(int $a): int {
        if ($a > 0) {
            return $a;
        }
        $this->fail();
    }
    public function later(Guard $g): void {
        $g->fail();
        echo 'never';
    }
    public function statically(): void {
        self::stop();
        echo 'never';
    }
}
