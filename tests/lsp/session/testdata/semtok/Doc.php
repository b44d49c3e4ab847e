<?php
/**
 * @param int $x
 */
function f(int $x) {} // TODO: rename
