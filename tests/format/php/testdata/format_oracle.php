<?php
// PHP's own verdict on formatted files. The list holds pairs of lines: the
// input file and its formatted output. For each pair it prints "== N" and
// then "skip" when PHP does not parse the input, "invalid: MESSAGE" when it
// does not parse the output, "differs: ..." when the tokens differ apart
// from white space, or "ok".
//
// Compared apart from white space: white-space tokens are left out, the
// tags and comment bodies compared without white space, and a ";" right
// before a closing tag (comments between aside) is dropped, for the tag
// ends the statement as the ";" does. Inline HTML is compared byte for byte.
// The rewrites the expression and list printers make are undone as the C++
// corpus tests undo them (php_tokens.h): `print` and `new` in lower case,
// `exit()` without its empty parentheses, `array(...)` read as `[...]`, and
// a comma right before a closing bracket left out.
//
// With "markup" after the list, the page's markup was formatted too: inline
// HTML is compared without its white space, and a piece of nothing else
// counts as none. With "syntax", the tokens of the statement syntax itself
// are left out too ("{", "}", ":", ";" and the end keywords), for output
// whose braces or alternative syntax the printer chose; the caller compares
// the statements' structure on its own. Both may be given.
$flags = array_slice($argv, 2);
$markup = in_array('markup', $flags, true);
$syntax_tokens = in_array('syntax', $flags, true);

function tokens_of(string $text): array {
    global $markup, $syntax_tokens;
    $tokens = token_get_all($text, TOKEN_PARSE);
    $out = [];
    foreach ($tokens as $token) {
        [$id, $bytes] = is_array($token) ? [$token[0], $token[1]] : [null, $token];
        if ($id === T_WHITESPACE) continue;
        if ($markup && $id === T_INLINE_HTML) {
            $bytes = preg_replace('/\s+/', '', $bytes);
            if ($bytes === '') continue;
        }
        if ($syntax_tokens) {
            if ($id === null && ($bytes === '{' || $bytes === '}' || $bytes === ':' || $bytes === ';')) continue;
            if (in_array($id, [T_ENDIF, T_ENDFOREACH, T_ENDFOR, T_ENDWHILE, T_ENDSWITCH], true)) continue;
        }
        if ($id === T_OPEN_TAG || $id === T_CLOSE_TAG || $id === T_COMMENT || $id === T_DOC_COMMENT) {
            $bytes = preg_replace('/\s+/', '', $bytes);
        }
        $out[] = [$id, $bytes];
    }
    $norm = [];
    $parens = [];  // open "(": true when it opened a long array
    $n = count($out);
    for ($i = 0; $i < $n; $i++) {
        [$id, $bytes] = $out[$i];
        if ($id === T_PRINT || $id === T_NEW) $bytes = strtolower($bytes);
        if ($id === T_EXIT && $i + 2 < $n && $out[$i + 1] === [null, '('] && $out[$i + 2] === [null, ')']) {
            $norm[] = [$id, $bytes];
            $i += 2;
            continue;
        }
        if ($id === T_ARRAY && $i + 1 < $n && $out[$i + 1] === [null, '(']) {
            $norm[] = [null, '['];
            $parens[] = true;
            $i++;
            continue;
        }
        if ($id === null && $bytes === '(') $parens[] = false;
        if ($id === null && ($bytes === ')' || $bytes === ']')) {
            if ($norm && end($norm) === [null, ',']) array_pop($norm);
        }
        if ($id === null && $bytes === ')' && $parens) {
            if (array_pop($parens)) {
                $norm[] = [null, ']'];
                continue;
            }
        }
        $norm[] = [$id, $bytes];
    }
    $out = $norm;
    // A ";" whose next token apart from comments is a closing tag.
    $kept = [];
    $n = count($out);
    for ($i = 0; $i < $n; $i++) {
        if ($out[$i][0] === null && $out[$i][1] === ';') {
            $j = $i + 1;
            while ($j < $n && ($out[$j][0] === T_COMMENT || $out[$j][0] === T_DOC_COMMENT)) $j++;
            if ($j < $n && $out[$j][0] === T_CLOSE_TAG) continue;
        }
        $kept[] = $out[$i];
    }
    return $kept;
}

function shown(array $t): string {
    return ($t[0] === null ? 'char' : token_name($t[0])) . ' ' . json_encode($t[1]);
}

$lines = file($argv[1], FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
for ($i = 0; $i + 1 < count($lines); $i += 2) {
    echo '== ', intdiv($i, 2), "\n";
    try {
        $want = tokens_of((string) file_get_contents($lines[$i]));
    } catch (\Throwable $e) {
        echo "skip\n";
        continue;
    }
    try {
        $got = tokens_of((string) file_get_contents($lines[$i + 1]));
    } catch (\Throwable $e) {
        echo 'invalid: ', str_replace("\n", ' ', $e->getMessage()), ' line ', $e->getLine(), "\n";
        continue;
    }
    $n = max(count($want), count($got));
    $verdict = 'ok';
    for ($k = 0; $k < $n; $k++) {
        if (($want[$k] ?? null) !== ($got[$k] ?? null)) {
            $verdict = "differs: token $k: " . (isset($want[$k]) ? shown($want[$k]) : 'end') . ' / '
                . (isset($got[$k]) ? shown($got[$k]) : 'end');
            break;
        }
    }
    echo $verdict, "\n";
}
