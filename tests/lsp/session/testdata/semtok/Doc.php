<?php
/**
 * @param int $x
 */
function f(int $x) { return $x; } // TODO: rename
