<?php
namespace Flow;

/** @psalm-taint-source html */
function src() { return $_GET['q']; }

/** @psalm-taint-sink html $s */
function sink($s) { echo $s; }

/** @psalm-impure */
function impure() { return rand(); }

class Db {
    /** @psalm-taint-sink sql $q */
    public static function query($q) {}
    /** @psalm-impure */
    public static function log() {}
}

/** @psalm-pure */
function pure() {
    impure();
    Db::log();
    $f = function () { return impure(); };
    return $f;
}

class Calc {
    /** @psalm-pure */
    public function add() {
        impure();
        return 1;
    }
}

function page() {
    $a = src();
    sink($a);
    Db::query($a);
    $b = $a;
    Db::query(src());
    sink($b);
}

function later($b) {
    sink($b);
}
