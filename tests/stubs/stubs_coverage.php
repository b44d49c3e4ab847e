<?php
// Every built-in that this PHP reports must be held by the stub index that
// phpq-dump loads from the generated stubs: functions, class-likes and
// constants (but the script's own). Runs the load twice, cold and from the
// cache, and prints the counts.
//
// Usage: php stubs_coverage.php PHPQ_DUMP STUB_DIR CACHE_DIR

[$_, $dump, $dir, $cache] = $argv + [null, null, null, null];
if ($cache === null) {
    fwrite(STDERR, "usage: php stubs_coverage.php PHPQ_DUMP STUB_DIR CACHE_DIR\n");
    exit(2);
}
foreach (glob("$cache/stubs-*") ?: [] as $old) unlink($old);

function load(string $dump, string $dir, string $cache): array
{
    $env = getenv();
    $env['PHPQUENRIX_CACHE_DIR'] = $cache;
    $cmd = [$dump, 'stubs', "--dir=$dir", '--list'];
    $p = proc_open($cmd, [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes, null, $env);
    $out = stream_get_contents($pipes[1]);
    $err = stream_get_contents($pipes[2]);
    if (proc_close($p) !== 0) {
        fwrite(STDERR, "phpq-dump stubs failed: $err\n");
        exit(1);
    }
    $lines = explode("\n", trim($out));
    $head = json_decode(array_shift($lines), true, 512, JSON_THROW_ON_ERROR);
    if (array_keys($head) !== ['dir', 'version', 'symbols', 'from_cache', 'ms']
        || $head['dir'] !== rtrim($dir, '/') || $head['version'] !== '8.5') {
        fwrite(STDERR, "unexpected head line: " . json_encode($head) . "\n");
        exit(1);
    }
    $held = ['function' => [], 'class' => [], 'const' => []];
    foreach ($lines as $line) {
        $s = json_decode($line, true, 512, JSON_THROW_ON_ERROR);
        if (array_keys($s) !== ['kind', 'fqcn', 'file']) {
            fwrite(STDERR, "unexpected symbol line: $line\n");
            exit(1);
        }
        if (!str_starts_with($s['file'], rtrim($dir, '/') . '/')) {
            fwrite(STDERR, "symbol from outside the stubs: $line\n");
            exit(1);
        }
        switch ($s['kind']) {
            case 'function': $held['function'][strtolower($s['fqcn'])] = true; break;
            case 'class': case 'interface': case 'trait': case 'enum':
                $held['class'][strtolower($s['fqcn'])] = true; break;
            case 'const': $held['const'][$s['fqcn']] = true; break;
        }
    }
    return [$head, $held];
}

// A built-in named by a keyword (exit() in newer PHPs) cannot be declared;
// the generator leaves it out and says so.
function declarable(string $function): bool
{
    $short = substr($function, (int)strrpos('\\' . $function, '\\'));
    try {
        token_get_all("<?php function $short() {}", TOKEN_PARSE);
        return true;
    } catch (ParseError $e) {
        return false;
    }
}

$wanted = ['function' => [], 'class' => [], 'const' => []];
foreach (get_defined_functions()['internal'] as $f) {
    if (declarable($f)) {
        $wanted['function'][] = strtolower($f);
    } else {
        echo "not declarable: $f\n";
    }
}
foreach (array_merge(get_declared_classes(), get_declared_interfaces(), get_declared_traits()) as $c) {
    if ((new ReflectionClass($c))->isInternal()) $wanted['class'][] = strtolower($c);
}
foreach (get_defined_constants(true) as $group => $constants) {
    if ($group === 'user') continue;
    foreach (array_keys($constants) as $k) $wanted['const'][] = $k;
}

$failed = false;
foreach ([false, true] as $cached) {
    [$head, $held] = load($dump, $dir, $cache);
    if ($head['from_cache'] !== $cached) {
        fwrite(STDERR, "from_cache is not " . var_export($cached, true) . ": " . json_encode($head) . "\n");
        $failed = true;
    }
    $counts = [];
    foreach ($wanted as $kind => $names) {
        $missing = array_values(array_filter($names, fn($n) => !isset($held[$kind][$n])));
        $counts[] = sprintf('%s %d/%d', $kind, count($names) - count($missing), count($names));
        foreach (array_slice($missing, 0, 20) as $m) fwrite(STDERR, "missing $kind: $m\n");
        $failed = $failed || $missing;
    }
    printf("%s: %s; %d symbols in %.1f ms\n", $cached ? 'cached' : 'cold', implode(', ', $counts),
        $head['symbols'], $head['ms']);
}
exit($failed ? 1 : 0);
