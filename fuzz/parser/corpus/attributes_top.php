	<?php
#[A] #[B(1), C] function f() {}
#[D] class K {}
#[E,] interface I {}
#[F] trait T {}
#[G] enum En {}
