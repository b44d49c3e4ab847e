	<?php
interface I extends A, B {
    const X = 1;
    public function m(): void;
}
