<?php
match ($x) {};
match ($x) { 1, 2 => 'a', default => 'b', };
match (true) { $a > 1 => f(), };
match ($x) { 1, 2, => 3 };
