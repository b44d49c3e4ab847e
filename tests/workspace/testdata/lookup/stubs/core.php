<?php
/** @since 8.0 */
function str_contains(string $haystack, string $needle): bool {}
/** @removed 8.1 */
function old_function() {}
function strlen(string $s): int {}
class Countable {}
