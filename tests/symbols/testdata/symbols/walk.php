<?php
namespace First {
    use Lib\Thing;
    class A extends Thing {}
}

namespace Second {
    class B extends Thing {}
}

namespace {
    if (!class_exists('C')) {
        class C {}
    }

    function outer()
    {
        class Inner {}
        function nested() {}
        define('App\LIMIT', 10);
        register(new class(new class {}) { public function m() {} });
        return new class {};
    }

    defined('X') || define('X', 1);
    if (!defined('Y')) define('Y', X + 1);
    @define('Z', 'z');
    const K = 2, L = K * 3;
}
