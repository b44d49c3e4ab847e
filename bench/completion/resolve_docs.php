<?php
// Checks the documentation completionItem/resolve adds to method items.
//   php resolve_docs.php ROOT EXPECT_FILE RESOLVED_FILE [SAMPLES]
// EXPECT_FILE is member_reflection.php's probe list (offset and class per
// `$o->` probe); RESOLVED_FILE holds phpq-dump completion --resolve's lines
// for those offsets. For every resolved method item of a class PHP loads
// whose own doc comment has a description (text before the first tag, not
// an inherit-doc one), the item's documentation must hold that description's
// first line. Prints the share and a few misses.

declare(strict_types=1);

$root = rtrim($argv[1] ?? '', '/');
if ($argc < 4) {
    fwrite(STDERR, "usage: resolve_docs.php ROOT EXPECT RESOLVED [SAMPLES]\n");
    exit(2);
}
$samples = (int) ($argv[4] ?? 10);
set_include_path($root . PATH_SEPARATOR . get_include_path());
foreach (glob($root . '/{,*/,*/*/,*/*/*/}autoload.php', GLOB_BRACE) as $autoload) {
    try {
        include_once $autoload;
    } catch (Throwable $e) {
    }
}
spl_autoload_register(function (string $class) use ($root): void {
    $file = $root . '/' . str_replace('\\', '/', $class) . '.php';
    if (is_file($file)) {
        require_once $file;
    }
});
set_error_handler(fn () => true);

// The words of a text, without markup, lower-cased and joined by one blank.
function words(string $text): string
{
    $text = strip_tags(html_entity_decode($text));
    $text = preg_replace('/[`*_\[\]()<>{}#|\\\\]+/', ' ', $text);
    return trim(preg_replace('/\s+/', ' ', strtolower($text)));
}

// The first line of a doc comment's description, or "".
function description(string|false $doc): string
{
    if ($doc === false) {
        return '';
    }
    foreach (preg_split('/\R/', $doc) as $line) {
        $line = trim(preg_replace('#^\s*(/\*\*|\*/|\*)#', '', $line));
        $line = trim(preg_replace('#\*/$#', '', $line));
        if ($line === '') {
            continue;
        }
        if ($line[0] === '@' || stripos($line, 'inheritdoc') !== false) {
            return '';
        }
        return $line;
    }
    return '';
}

$classes = [];
foreach (file($argv[2], FILE_IGNORE_NEW_LINES) as $line) {
    $e = json_decode($line, true);
    if ($e['access'] === '->') {
        $classes[$e['offset']] = $e['class'];
    }
}
$checked = $held = $noDoc = 0;
$misses = [];
foreach (file($argv[3], FILE_IGNORE_NEW_LINES) as $line) {
    $a = json_decode($line, true);
    $class = $classes[$a['offset'] ?? -1] ?? null;
    if ($class === null) {
        continue;
    }
    foreach ($a['resolved'] ?? [] as $item) {
        if (($item['kind'] ?? 0) !== 2) {
            continue;
        }
        try {
            $m = new ReflectionMethod($class, $item['label']);
        } catch (Throwable $e) {
            continue;
        }
        $want = words(description($m->getDocComment()));
        if ($want === '') {
            continue;
        }
        $checked++;
        $got = words($item['documentation']['value'] ?? '');
        if ($got === '') {
            $noDoc++;
        }
        if ($got !== '' && str_contains($got, $want)) {
            $held++;
        } elseif (count($misses) < $samples) {
            $misses[] = "$class::{$item['label']}: want \"$want\", got \"" . substr($got, 0, 120) . '"';
        }
    }
}
printf("method items with a described doc comment %d\n", $checked);
printf("documentation holds the description %d of %d (%s%%), none added %d\n", $held, $checked,
    $checked === 0 ? '100.0' : sprintf('%.1f', 100 * $held / $checked), $noDoc);
foreach ($misses as $m) {
    echo "miss $m\n";
}
