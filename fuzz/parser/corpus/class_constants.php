	<?php
class K {
    const int A = 1, B = 2;
    public const string|int C = 'c';
    protected const ?Foo D = null;
    const E = 3;
}
