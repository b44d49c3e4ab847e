<?php
// Evaluates one PHP constant expression per stdin line and prints
// "int\tVALUE", "string\tVALUE" (hex-encoded), or "other\t" per line.
while (($line = fgets(STDIN)) !== false) {
    $expr = rtrim($line, "\n");
    try {
        $v = eval("return $expr;");
    } catch (Throwable $e) {
        echo "other\t\n";
        continue;
    }
    if (is_int($v)) {
        echo "int\t$v\n";
    } elseif (is_string($v)) {
        echo "string\t", bin2hex($v), "\n";
    } else {
        echo "other\t\n";
    }
}
