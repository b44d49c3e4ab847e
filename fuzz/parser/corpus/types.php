	<?php
function t(
    ?int $a,
    ?array $b,
    A|B|C $c,
    A&B&C $d,
    (A&B)|null $e,
    (A&B)|(C&D)|E $f,
    ?(A&B) $g,
    callable $h,
    \Foo\Bar|namespace\Baz $i,
): static|false {}
