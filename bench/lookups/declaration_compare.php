<?php
// Compares the declaration texts `phpq-dump lookups` gives with what
// Reflection says of each function's and method's parameters: names in
// order, "&", "..." and the declared types as sets. Prints the counts, the
// share that agrees, and a few of the others.
//
// Usage: php declaration_compare.php LABEL QUERIES ANSWERS [SAMPLES]

declare(strict_types=1);

if ($argc < 4) {
    fwrite(STDERR, "usage: declaration_compare.php LABEL QUERIES ANSWERS [SAMPLES]\n");
    exit(2);
}
[$label, $queriesFile, $answersFile] = [$argv[1], $argv[2], $argv[3]];
$samples = (int) ($argv[4] ?? 10);

/** The texts between top-level commas, quotes and brackets respected. */
function splitTopLevel(string $s): array
{
    $out = [];
    $depth = 0;
    $quote = '';
    $cur = '';
    $n = strlen($s);
    for ($i = 0; $i < $n; $i++) {
        $c = $s[$i];
        if ($quote !== '') {
            $cur .= $c;
            if ($c === '\\' && $i + 1 < $n) {
                $cur .= $s[++$i];
            } elseif ($c === $quote) {
                $quote = '';
            }
            continue;
        }
        if ($c === '"' || $c === "'") {
            $quote = $c;
        } elseif ($c === '(' || $c === '[' || $c === '{') {
            $depth++;
        } elseif ($c === ')' || $c === ']' || $c === '}') {
            $depth--;
        } elseif ($c === ',' && $depth === 0) {
            $out[] = trim($cur);
            $cur = '';
            continue;
        }
        $cur .= $c;
    }
    if (trim($cur) !== '') {
        $out[] = trim($cur);
    }
    return $out;
}

/** The parameter list of a declaration text "Owner::name(...)...". */
function paramList(string $decl): ?array
{
    $open = strpos($decl, '(');
    if ($open === false) {
        return null;
    }
    $depth = 0;
    $quote = '';
    $n = strlen($decl);
    for ($i = $open; $i < $n; $i++) {
        $c = $decl[$i];
        if ($quote !== '') {
            if ($c === '\\') {
                $i++;
            } elseif ($c === $quote) {
                $quote = '';
            }
            continue;
        }
        if ($c === '"' || $c === "'") {
            $quote = $c;
        } elseif ($c === '(') {
            $depth++;
        } elseif ($c === ')' && --$depth === 0) {
            return splitTopLevel(substr($decl, $open + 1, $i - $open - 1));
        }
    }
    return null;
}

function typeSetOf(string $text): ?array
{
    $text = trim($text);
    if ($text === '') {
        return null;
    }
    $names = [];
    foreach (splitTopLevel(str_replace('|', ',', $text)) as $part) {
        $part = trim($part, " ()");
        if (str_starts_with($part, '?')) {
            $names[] = 'null';
            $part = substr($part, 1);
        }
        if (str_contains($part, '&')) {
            $inner = array_map(fn ($p) => strtolower(ltrim(trim($p, ' ()'), '\\')), explode('&', $part));
            sort($inner);
            $names[] = implode('&', $inner);
        } else {
            $names[] = strtolower(ltrim($part, '\\'));
        }
    }
    $names = array_values(array_unique($names));
    sort($names);
    return $names;
}

/** One parameter text: "[type ][&][...]$name[ = default]". */
function parseParam(string $text): array
{
    $dollar = strpos($text, '$');
    $head = $dollar === false ? $text : substr($text, 0, $dollar);
    preg_match('/^\$([A-Za-z_\x80-\xff][A-Za-z0-9_\x80-\xff]*)/', substr($text, (int) $dollar), $m);
    $head = rtrim($head);
    $variadic = str_ends_with($head, '...');
    if ($variadic) {
        $head = substr($head, 0, -3);
    }
    $byRef = str_ends_with($head, '&');
    if ($byRef) {
        $head = substr($head, 0, -1);
    }
    $type = typeSetOf($head);
    // A default of null makes a declared type nullable, as PHP reads it.
    if ($type !== null && preg_match('/=\s*null$/i', $text) && !in_array('null', $type, true)
        && !in_array('mixed', $type, true)) {
        $type[] = 'null';
        sort($type);
    }
    return ['name' => $m[1] ?? '', 'by_ref' => $byRef, 'variadic' => $variadic,
        'type' => $type];
}

$queries = file($queriesFile, FILE_IGNORE_NEW_LINES);
$answers = file($answersFile, FILE_IGNORE_NEW_LINES);
$total = 0;
$agree = 0;
$missing = 0;
$kinds = [];
$shown = [];
foreach ($queries as $i => $line) {
    $q = json_decode($line, true);
    $a = json_decode($answers[$i] ?? 'null', true);
    $total++;
    if (!is_array($a) || !isset($a['declaration'])) {
        $missing++;
        $kinds['not found'] = ($kinds['not found'] ?? 0) + 1;
        if (count($shown) < $samples) {
            $shown[] = "not found: {$q['name']}";
        }
        continue;
    }
    $got = paramList($a['declaration']);
    $want = $q['params'];
    $why = '';
    if ($got === null) {
        $why = 'no parameter list';
    } elseif (count($got) !== count($want)) {
        $why = 'parameter count';
    } else {
        foreach ($want as $k => $w) {
            $g = parseParam($got[$k]);
            if ($g['name'] !== $w['name']) {
                $why = 'name';
            } elseif ($g['by_ref'] !== $w['by_ref']) {
                $why = '&';
            } elseif ($g['variadic'] !== $w['variadic']) {
                $why = '...';
            } elseif ($g['type'] !== $w['type']) {
                $why = 'type';
            }
            if ($why !== '') {
                $why .= " of \${$w['name']}: got " . json_encode($g) . ', want ' . json_encode($w);
                break;
            }
        }
    }
    if ($why === '') {
        $agree++;
        continue;
    }
    $kind = explode(' ', $why)[0];
    $kinds[$kind] = ($kinds[$kind] ?? 0) + 1;
    if (count($shown) < $samples) {
        $shown[] = "{$q['name']}: $why\n    {$a['declaration']}";
    }
}
$share = $total > 0 ? 100.0 * $agree / $total : 0.0;
printf("%s: %d functions and methods, %d agree (%.2f%%), %d not found\n", $label, $total, $agree,
    $share, $missing);
ksort($kinds);
foreach ($kinds as $kind => $count) {
    printf("  %-18s %d\n", $kind, $count);
}
foreach ($shown as $s) {
    echo "  - $s\n";
}
