<?php
// PHP's own tokens for the rename oracle (rename_oracle.py).
//
//   php rename_oracle.php targets < FILES
//     one JSON line per rename target of the files named on stdin:
//     {"file":F,"kind":"local"|"private","name":N,"offset":O,"scope":[S,E]}
//     locals of named functions and methods whose variables PHP alone
//     decides (no closures, arrow functions, variable variables, compact,
//     extract, eval or includes inside), once per variable, the cursor on
//     its first or last use; private methods of classes (not traits), the
//     cursor on the declaration or on a call through $this/self/static.
//     The scope is the byte range of the function (locals) or class body.
//     And the one class-like of a file named after it ("kind":"class",
//     "name" its full name, the cursor on its name), and the functions
//     declared outside every brace ("kind":"function", the same fields).
//   php rename_oracle.php check < JOBS
//     per JSON line {"old":P,"new":P,"kind":K,"name":N,"new_name":M,
//     "scope":[S,E]} one line {"faults":[T...],"renamed":R}: every token
//     pair must match but for the old name turned into the new one inside
//     the scope (`$name` mentions in doc comments too, some or all; for
//     methods a string naming the method too), and every occurrence in the scope
//     (variables; method declaration and calls through $this, self and
//     static) must be renamed.

const SUPERGLOBALS = ['$this', '$GLOBALS', '$_SERVER', '$_GET', '$_POST', '$_FILES', '$_COOKIE',
    '$_SESSION', '$_REQUEST', '$_ENV', '$http_response_header', '$argc', '$argv'];
const SCOPE_BREAKERS = ['compact', 'extract', 'get_defined_vars', 'parse_str', 'func_get_args'];

function tokens(string $code): array {
    $out = [];
    $at = 0;
    foreach (token_get_all($code) as $t) {
        [$id, $text] = is_array($t) ? [$t[0], $t[1]] : [0, $t];
        $out[] = [$id, $text, $at];
        $at += strlen($text);
    }
    return $out;
}

function significant(array $toks, int $i, int $step): int {
    for ($i += $step; $i >= 0 && $i < count($toks); $i += $step) {
        if (!in_array($toks[$i][0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true)) return $i;
    }
    return -1;
}

// The index of the token closing the brace or parenthesis opened at $i
// (strings open braces as `{$` and `${` too).
function matching(array $toks, int $i): int {
    $paren = $toks[$i][1] === '(';
    $depth = 0;
    for (; $i < count($toks); $i++) {
        [$id, $text] = $toks[$i];
        if ($paren ? $text === '(' : ($text === '{' || $id === T_CURLY_OPEN ||
                                      $id === T_DOLLAR_OPEN_CURLY_BRACES)) {
            $depth++;
        } elseif ($text === ($paren ? ')' : '}')) {
            if (--$depth === 0) return $i;
        }
    }
    return count($toks) - 1;
}

// A variable after `::` names a static property, no local.
function is_static_property(array $toks, int $i): bool {
    $op = significant($toks, $i, -1);
    return $op >= 0 && $toks[$op][0] === T_DOUBLE_COLON;
}

function end_of(array $toks, int $i): int {
    return $toks[$i][2] + strlen($toks[$i][1]);
}

// The file's one class-like declaration when it is named after the file.
function own_class(string $file, array $toks): ?array {
    $ns = '';
    $found = [];
    for ($i = 0; $i < count($toks); $i++) {
        $id = $toks[$i][0];
        if ($id === T_NAMESPACE) {
            $k = significant($toks, $i, 1);
            if ($k >= 0 && in_array($toks[$k][0], [T_NAME_QUALIFIED, T_STRING], true)) {
                $ns = $toks[$k][1];
            }
        } elseif (in_array($id, [T_CLASS, T_INTERFACE, T_TRAIT, T_ENUM], true)) {
            $before = significant($toks, $i, -1);
            if ($before >= 0 && in_array($toks[$before][0], [T_NEW, T_DOUBLE_COLON], true)) continue;
            $k = significant($toks, $i, 1);
            if ($k < 0 || $toks[$k][0] !== T_STRING) continue;
            $found[] = [$ns === '' ? $toks[$k][1] : $ns . '\\' . $toks[$k][1], $toks[$k]];
        }
    }
    if (count($found) !== 1 || $found[0][1][1] !== basename($file, '.php')) return null;
    return ['file' => $file, 'kind' => 'class', 'name' => $found[0][0],
        'offset' => $found[0][1][2] + 1, 'scope' => [0, 0]];
}

function targets(string $file, array $toks): array {
    $out = [];
    if ($own = own_class($file, $toks)) $out[] = $own;
    $n = count($toks);
    $ns = '';
    $depth = 0;
    for ($i = 0; $i < $n; $i++) {
        [$tid, $ttext] = $toks[$i];
        if ($tid === T_NAMESPACE) {
            $k = significant($toks, $i, 1);
            if ($k >= 0 && in_array($toks[$k][0], [T_NAME_QUALIFIED, T_STRING], true)) {
                $ns = $toks[$k][1];
            }
        }
        if ($ttext === '{' || $tid === T_CURLY_OPEN || $tid === T_DOLLAR_OPEN_CURLY_BRACES) {
            $depth++;
        } elseif ($ttext === '}') {
            $depth--;
        }
        if ($toks[$i][0] === T_FUNCTION) {
            $name = significant($toks, $i, 1);
            if ($name >= 0 && $toks[$name][1] === '&') $name = significant($toks, $name, 1);
            if ($name < 0 || $toks[$name][0] !== T_STRING) continue;
            $open = significant($toks, $name, 1);
            if ($open < 0 || $toks[$open][1] !== '(') continue;
            if ($depth === 0) {
                $out[] = ['file' => $file, 'kind' => 'function',
                    'name' => $ns === '' ? $toks[$name][1] : $ns . '\\' . $toks[$name][1],
                    'offset' => $toks[$name][2] + 1, 'scope' => [0, 0]];
            }
            $close = matching($toks, $open);
            $body = $close;
            while ($body < $n && $toks[$body][1] !== '{' && $toks[$body][1] !== ';') $body++;
            if ($body >= $n || $toks[$body][1] !== '{') continue;
            $last = matching($toks, $body);
            $uses = [];
            $clean = true;
            $globals = [];
            for ($j = $open; $j <= $last && $clean; $j++) {
                [$id, $text] = $toks[$j];
                if ($id === T_FUNCTION || $id === T_FN || $id === T_EVAL || $id === T_INCLUDE ||
                    $id === T_INCLUDE_ONCE || $id === T_REQUIRE || $id === T_REQUIRE_ONCE ||
                    $id === T_DOLLAR_OPEN_CURLY_BRACES || $text === '$' ||
                    ($id === T_STRING && in_array(strtolower($text), SCOPE_BREAKERS, true))) {
                    $clean = false;
                } elseif ($id === T_GLOBAL) {
                    for ($k = $j + 1; $k < $n && $toks[$k][1] !== ';'; $k++) {
                        if ($toks[$k][0] === T_VARIABLE) $globals[$toks[$k][1]] = true;
                    }
                } elseif ($id === T_VARIABLE && !in_array($text, SUPERGLOBALS, true) &&
                          !is_static_property($toks, $j)) {
                    $uses[$text][] = $toks[$j][2];
                }
            }
            if (!$clean) continue;
            $flip = 0;
            foreach ($uses as $var => $offsets) {
                if (isset($globals[$var])) continue;
                $at = ($flip++ % 2 === 0) ? $offsets[0] : end($offsets);
                $out[] = ['file' => $file, 'kind' => 'local', 'name' => substr($var, 1),
                    'offset' => $at + 1, 'scope' => [$toks[$open][2], end_of($toks, $last)]];
            }
            continue;
        }
        if ($toks[$i][0] !== T_CLASS) continue;
        $before = significant($toks, $i, -1);
        if ($before >= 0 && ($toks[$before][0] === T_NEW || $toks[$before][0] === T_DOUBLE_COLON)) {
            continue;
        }
        $open = $i;
        while ($open < $n && $toks[$open][1] !== '{') $open++;
        if ($open >= $n) continue;
        $close = matching($toks, $open);
        for ($j = $open; $j < $close; $j++) {
            if ($toks[$j][0] !== T_PRIVATE) continue;
            $k = significant($toks, $j, 1);
            while ($k >= 0 && in_array($toks[$k][0], [T_STATIC, T_FINAL, T_ABSTRACT], true)) {
                $k = significant($toks, $k, 1);
            }
            if ($k < 0 || $toks[$k][0] !== T_FUNCTION) continue;
            $name = significant($toks, $k, 1);
            if ($name >= 0 && $toks[$name][1] === '&') $name = significant($toks, $name, 1);
            if ($name < 0 || $toks[$name][0] !== T_STRING || str_starts_with($toks[$name][1], '__')) {
                continue;
            }
            $method = $toks[$name][1];
            $at = $toks[$name][2];
            // Every other one from a call, where there is one.
            if (count($out) % 2 === 1) {
                foreach (calls($toks, $open, $close, $method) as $call) {
                    $at = $toks[$call][2];
                    break;
                }
            }
            $out[] = ['file' => $file, 'kind' => 'private', 'name' => $method, 'offset' => $at + 1,
                'scope' => [$toks[$open][2], end_of($toks, $close)]];
        }
    }
    return $out;
}

// The tokens of the class body that name the method through $this, self or static.
function calls(array $toks, int $from, int $to, string $method): array {
    $out = [];
    for ($j = $from; $j < $to; $j++) {
        if ($toks[$j][0] !== T_STRING || strcasecmp($toks[$j][1], $method) !== 0) continue;
        // A property of the same name is no call.
        $paren = significant($toks, $j, 1);
        if ($paren < 0 || $toks[$paren][1] !== '(') continue;
        $op = significant($toks, $j, -1);
        if ($op < 0) continue;
        $recv = significant($toks, $op, -1);
        if ($recv < 0) continue;
        $r = strtolower($toks[$recv][1]);
        if ((in_array($toks[$op][0], [T_OBJECT_OPERATOR, T_NULLSAFE_OBJECT_OPERATOR], true) &&
                $r === '$this') ||
            ($toks[$op][0] === T_DOUBLE_COLON && in_array($r, ['self', 'static'], true))) {
            $out[] = $j;
        }
    }
    return $out;
}

// Whether the new text is the old one with some of its mentions of $from
// (not followed by a name character) turned into $to.
function mentions_renamed(string $old, string $new, string $from, string $to): bool {
    $pieces = preg_split('/' . preg_quote($from, '/') . '(?![A-Za-z0-9_\x80-\xff])/', $old);
    $either = '(?:' . preg_quote($from, '/') . '|' . preg_quote($to, '/') . ')';
    $pattern = implode($either, array_map(fn($p) => preg_quote($p, '/'), $pieces));
    return preg_match('/^' . $pattern . '$/sD', $new) === 1;
}

function check(array $job): array {
    $old = tokens(file_get_contents($job['old']));
    $new = tokens(file_get_contents($job['new']));
    [$from, $to] = $job['scope'];
    $local = $job['kind'] === 'local';
    $name = $job['name'];
    $faults = [];
    if (count($old) !== count($new)) {
        return ['faults' => ['token count ' . count($old) . ' -> ' . count($new)], 'renamed' => 0];
    }
    $must = [];
    if ($local) {
        foreach ($old as $i => $t) {
            if ($t[0] === T_VARIABLE && $t[1] === '$' . $name && $t[2] >= $from && $t[2] < $to &&
                !is_static_property($old, $i)) {
                $must[$i] = true;
            }
        }
    } else {
        $open = 0;
        while ($open < count($old) && $old[$open][2] < $from) $open++;
        foreach (calls($old, $open, count($old), $name) as $i) {
            if ($old[$i][2] < $to) $must[$i] = true;
        }
        foreach ($old as $i => $t) {
            if ($t[0] !== T_STRING || strcasecmp($t[1], $name) !== 0 || $t[2] < $from || $t[2] >= $to) {
                continue;
            }
            $fn = significant($old, $i, -1);
            if ($fn >= 0 && $old[$fn][1] === '&') $fn = significant($old, $fn, -1);
            if ($fn >= 0 && $old[$fn][0] === T_FUNCTION) $must[$i] = true;
        }
    }
    $renamed = 0;
    $code = file_get_contents($job['old']);
    foreach ($old as $i => [$id, $text, $at]) {
        [$nid, $ntext] = $new[$i];
        if ($text === $ntext && $id === $nid && !isset($must[$i])) continue;
        $line = substr_count($code, "\n", 0, $at) + 1;
        if ($id !== $nid) {
            $faults[] = "line $line: token " . token_name($id ?: 0) . ' became ' . token_name($nid ?: 0);
            continue;
        }
        if ($text === $ntext) {
            if (isset($must[$i])) $faults[] = "line $line: $text not renamed";
            continue;
        }
        $in = $at >= $from && $at < $to;
        $ok = false;
        if ($id === T_DOC_COMMENT) {
            $ok = $local ? mentions_renamed($text, $ntext, '$' . $name, '$' . $job['new_name'])
                         : mentions_renamed($text, $ntext, $name, $job['new_name']);
        } elseif ($local) {
            $ok = $in && $id === T_VARIABLE && $text === '$' . $name &&
                $ntext === '$' . $job['new_name'];
        } elseif ($id === T_STRING) {
            // A method's name, not a property's of the same spelling.
            $next = significant($old, $i, 1);
            $ok = $in && strcasecmp($text, $name) === 0 && $ntext === $job['new_name'] &&
                (isset($must[$i]) || ($next >= 0 && $old[$next][1] === '('));
        } elseif ($id === T_CONSTANT_ENCAPSED_STRING) {
            $ok = $in && strcasecmp(substr($text, 1, -1), $name) === 0 &&
                substr($ntext, 1, -1) === $job['new_name'];
        }
        if ($ok) {
            if ($id !== T_DOC_COMMENT) $renamed++;
        } else {
            $faults[] = "line $line: " . json_encode($text) . ' -> ' . json_encode($ntext);
        }
    }
    return ['faults' => array_slice($faults, 0, 5), 'renamed' => $renamed];
}

$mode = $argv[1] ?? '';
while (($line = fgets(STDIN)) !== false) {
    $line = rtrim($line, "\n");
    if ($line === '') continue;
    if ($mode === 'targets') {
        $code = @file_get_contents($line);
        if ($code === false) continue;
        foreach (targets($line, tokens($code)) as $t) echo json_encode($t), "\n";
    } elseif ($mode === 'check') {
        echo json_encode(check(json_decode($line, true))), "\n";
    } else {
        fwrite(STDERR, "usage: rename_oracle.php targets|check\n");
        exit(2);
    }
}
