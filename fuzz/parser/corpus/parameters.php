	<?php
function f($x, int &...$args) {}
function g(&$x = null, ...$rest) {}
class P {
    public function __construct(
        #[A] private readonly int $x = 0,
        public private(set) int $y,
        protected readonly $z,
        public protected(set) readonly string $w = 'w',
        public $v,
    ) {}
}
