<?php
// Two steps of the member-completion oracle over Debian's PHP packages.
//
//   php member_reflection.php probe ROOT PROBE_FILE EXPECT_FILE FILE...
//     For every class, interface and enum that PHP can load from the files
//     (one per file, named by its path below ROOT), writes a probe line to
//     PROBE_FILE: a function whose parameter $o has the class's type, with
//     `$o->` in its body, and a static access `\Class::`; and one JSON line
//     per probe to EXPECT_FILE: the offset after the operator and the names
//     Reflection lists there (public methods and public non-static
//     properties after `->`; public constants, static methods and static
//     properties after `::`).
//   php member_reflection.php compare EXPECT_FILE ANSWER_FILE [SAMPLES]
//     Reads phpq-dump completion's answers and prints the share of the
//     expected names that the answers offer, and a few of the misses.

declare(strict_types=1);

function usage(): never
{
    fwrite(STDERR, "usage: member_reflection.php probe ROOT PROBE EXPECT FILE...\n"
        . "       member_reflection.php compare EXPECT ANSWERS [SAMPLES]\n");
    exit(2);
}

function probe(string $root, string $probeFile, string $expectFile, array $files): void
{
    $root = rtrim($root, '/');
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
    $probe = "<?php\n";
    $expect = fopen($expectFile, 'w');
    $n = 0;
    $skipped = 0;
    foreach ($files as $file) {
        $real = realpath($file);
        if ($real === false || !str_starts_with($real, $root . '/')) {
            continue;
        }
        $name = str_replace('/', '\\', substr($real, strlen($root) + 1, -4));
        try {
            if (!class_exists($name) && !interface_exists($name) && !enum_exists($name)) {
                $skipped++;
                continue;
            }
            $class = new ReflectionClass($name);
        } catch (Throwable $e) {
            $skipped++;
            continue;
        }
        if ($class->getFileName() !== $real || $class->isTrait() || $class->isAnonymous()) {
            continue;
        }
        $instance = [];
        $static = [];
        foreach ($class->getMethods(ReflectionMethod::IS_PUBLIC) as $m) {
            $instance[] = $m->getName();
            if ($m->isStatic()) {
                $static[] = $m->getName();
            }
        }
        foreach ($class->getProperties(ReflectionProperty::IS_PUBLIC) as $p) {
            if ($p->isStatic()) {
                $static[] = $p->getName();
            } else {
                $instance[] = $p->getName();
            }
        }
        foreach ($class->getReflectionConstants(ReflectionClassConstant::IS_PUBLIC) as $c) {
            $static[] = $c->getName();
        }
        $fqcn = '\\' . $class->getName();
        $n++;
        $probe .= "function phpq_probe_$n($fqcn \$o)\n{\n    \$o->";
        $at = strlen($probe);
        $probe .= "x;\n}\n";
        if ($instance !== []) {
            fwrite($expect, json_encode(['offset' => $at, 'class' => $class->getName(),
                'access' => '->', 'want' => array_values(array_unique($instance))],
                JSON_UNESCAPED_SLASHES) . "\n");
        }
        $probe .= "$fqcn::";
        $at = strlen($probe);
        $probe .= "x;\n";
        if ($static !== []) {
            fwrite($expect, json_encode(['offset' => $at, 'class' => $class->getName(),
                'access' => '::', 'want' => array_values(array_unique($static))],
                JSON_UNESCAPED_SLASHES) . "\n");
        }
    }
    fclose($expect);
    file_put_contents($probeFile, $probe);
    fwrite(STDERR, "$n class-likes probed, $skipped not loadable\n");
}

function compare(string $expectFile, string $answerFile, int $samples): void
{
    $answers = [];
    foreach (file($answerFile, FILE_IGNORE_NEW_LINES) as $line) {
        $a = json_decode($line, true);
        if (!is_array($a) || !isset($a['offset'])) {
            continue;
        }
        $labels = [];
        foreach ($a['result']['items'] ?? [] as $item) {
            $labels[strtolower($item['label'])] = true;
        }
        $answers[$a['offset']] = $labels;
    }
    $totals = ['->' => [0, 0], '::' => [0, 0]];
    $misses = [];
    $classes = [];
    foreach (file($expectFile, FILE_IGNORE_NEW_LINES) as $line) {
        $e = json_decode($line, true);
        $labels = $answers[$e['offset']] ?? [];
        $classes[$e['class']] = true;
        foreach ($e['want'] as $name) {
            $totals[$e['access']][1]++;
            // PHP's own names compare without regard to case for methods;
            // the label is the declaration's name.
            if (isset($labels[strtolower($name)])) {
                $totals[$e['access']][0]++;
            } elseif (count($misses) < $samples) {
                $misses[] = $e['class'] . $e['access'] . $name;
            }
        }
    }
    $found = $totals['->'][0] + $totals['::'][0];
    $want = $totals['->'][1] + $totals['::'][1];
    $share = fn (int $f, int $w) => $w === 0 ? '100.0' : sprintf('%.1f', 100 * $f / $w);
    printf("classes %d\n", count($classes));
    printf("instance %d of %d (%s%%)\n", $totals['->'][0], $totals['->'][1],
        $share($totals['->'][0], $totals['->'][1]));
    printf("static %d of %d (%s%%)\n", $totals['::'][0], $totals['::'][1],
        $share($totals['::'][0], $totals['::'][1]));
    printf("share %d of %d (%s%%)\n", $found, $want, $share($found, $want));
    foreach ($misses as $m) {
        echo "missing $m\n";
    }
}

if ($argc < 2) {
    usage();
}
if ($argv[1] === 'probe' && $argc >= 5) {
    probe($argv[2], $argv[3], $argv[4], array_slice($argv, 5));
} elseif ($argv[1] === 'compare' && $argc >= 4) {
    compare($argv[2], $argv[3], (int) ($argv[4] ?? 10));
} else {
    usage();
}
