<?php
function b(int $x): int { return $x; }
