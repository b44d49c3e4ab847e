	<?php
abstract class C extends P implements I, J {}
final readonly class D {}
class E extends \Base\P {}
#[A] class F { #[B] public function m() {} }
