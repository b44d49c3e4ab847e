	<?php
function f() {}
function &g(int $a, $b = 1,): ?int { return $a; }
#[A] #[B] function h() {}
