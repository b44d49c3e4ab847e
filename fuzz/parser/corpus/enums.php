	<?php
enum Suit: string implements I, J {
    case Hearts = 'H';
    #[X] case Spades = 'S';
    const Wild = self::Spades;
    public function color(): string { return 'red'; }
}
enum Pure { case A; }
