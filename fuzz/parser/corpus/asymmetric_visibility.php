	<?php
class V {
    public private(set) int $a;
    public protected(set) readonly int $b, $c;
    public function __construct(public private(set) int $e) {}
}
