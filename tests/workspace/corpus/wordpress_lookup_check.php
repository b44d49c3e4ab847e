<?php
// Lists every top-level class and function of the project files that
// `phpq-dump scan` finds, as PHP's ast extension parses them, asks `phpq-dump lookup` for each name and checks that
// the answer lies in a file declaring that name. Prints the share found.
// Usage: php wordpress_lookup_check.php PHPQ_DUMP ROOT
[$self, $dump, $root] = $argv + [null, null, null];
if ($dump === null || $root === null) {
    fwrite(STDERR, "usage: php wordpress_lookup_check.php PHPQ_DUMP ROOT\n");
    exit(2);
}
$root = realpath($root);
$declared = [];  // lower-case fqcn => [name, [file => true]]: top level
$nested = [];    // the same for declarations inside blocks (if, function)

function note(array &$declared, string $ns, string $name, string $file): void {
    $fqcn = $ns === '' ? $name : $ns . '\\' . $name;
    $key = strtolower($fqcn);
    $declared[$key][0] = $fqcn;
    $declared[$key][1][$file] = true;
}

// Declarations below `node` that sit inside other statements.
function walk_nested(array &$nested, $node, string $ns, string $file): void {
    if (!$node instanceof ast\Node) return;
    if (($node->kind === ast\AST_CLASS || $node->kind === ast\AST_FUNC_DECL) &&
        is_string($node->children['name'] ?? null)) {
        note($nested, $ns, $node->children['name'], $file);
    }
    foreach ($node->children as $child) walk_nested($nested, $child, $ns, $file);
}

function walk(array &$declared, array &$nested, array $stmts, string $ns, string $file): string {
    foreach ($stmts as $stmt) {
        if (!$stmt instanceof ast\Node) continue;
        if ($stmt->kind === ast\AST_NAMESPACE) {
            $name = $stmt->children['name'] ?? '';
            if ($stmt->children['stmts'] === null) {
                $ns = $name;
            } else {
                walk($declared, $nested, $stmt->children['stmts']->children, $name, $file);
            }
        } elseif (($stmt->kind === ast\AST_CLASS || $stmt->kind === ast\AST_FUNC_DECL) &&
                  is_string($stmt->children['name'] ?? null)) {
            note($declared, $ns, $stmt->children['name'], $file);
            foreach ($stmt->children as $child) walk_nested($nested, $child, $ns, $file);
        } else {
            walk_nested($nested, $stmt, $ns, $file);
        }
    }
    return $ns;
}

// The files the project index holds: those `phpq-dump scan` lists.
exec(escapeshellarg($dump) . ' scan ' . escapeshellarg($root), $scan_lines, $scan_status);
if ($scan_status !== 0) {
    fwrite(STDERR, "phpq-dump scan exited with $scan_status\n");
    exit(1);
}
foreach ($scan_lines as $line) {
    $file = json_decode($line, true)['file'] ?? null;
    if ($file === null || !str_ends_with($file, '.php')) continue;
    try {
        $tree = ast\parse_file($file, 85);
    } catch (Throwable $e) {
        continue;
    }
    walk($declared, $nested, $tree->children, '', $file);
}
ksort($declared);

$queries = '';
foreach ($declared as [$fqcn, $files]) {
    $queries .= json_encode(['op' => 'symbol', 'name' => $fqcn]) . "\n";
}
// Through files: a pipe in each direction could fill up and stall both ends.
$qfile = tempnam(sys_get_temp_dir(), 'phpq-q');
$ofile = tempnam(sys_get_temp_dir(), 'phpq-a');
file_put_contents($qfile, $queries);
$proc = proc_open([$dump, 'lookup', $root], [0 => ['file', $qfile, 'r'], 1 => ['file', $ofile, 'w']], $pipes);
$status = proc_close($proc);
$out = file_get_contents($ofile);
unlink($qfile);
unlink($ofile);
if ($status !== 0) {
    fwrite(STDERR, "phpq-dump lookup exited with $status\n");
    exit(1);
}
$answers = explode("\n", rtrim($out, "\n"));
$found = 0;
$missing = [];
$i = 0;
foreach ($declared as $key => [$fqcn, $files]) {
    $files += $nested[$key][1] ?? [];
    $answer = json_decode($answers[$i++] ?? 'null', true);
    $file = $answer['symbols'][0]['file'] ?? null;
    if ($file !== null && isset($files[$file])) {
        $found++;
    } else {
        $missing[] = $fqcn;
    }
}
$total = count($declared);
printf("found %d of %d top-level classes and functions\n", $found, $total);
foreach (array_slice($missing, 0, 20) as $m) echo "missing: $m\n";
// A function and a constant whose names differ only in case share one
// lookup key, and the index may answer with the constant.
exit($total > 0 && $found >= 0.99 * $total ? 0 : 1);
