<?php
// Compares `phpq-dump lookup` answers to member_at queries with the class-like
// that PHP says declares each member, and prints the counts by use form and
// up to SAMPLES differing uses.
//
// Usage: php member_at_compare.php LABEL QUERIES ANSWERS [SAMPLES]

declare(strict_types=1);

[$label, $queryFile, $answerFile] = array_slice($argv, 1, 3);
$samples = (int)($argv[4] ?? 20);
$queries = file($queryFile, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
$answers = file($answerFile, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
if (count($queries) !== count($answers)) {
    fwrite(STDERR, "member_at_compare: " . count($queries) . " queries but " . count($answers) . " answers\n");
    exit(1);
}
$outcomes = ['agree', 'differ', 'ours-none', 'ours-only', 'skipped'];
$byForm = [];
$differing = [];
foreach ($queries as $k => $line) {
    $q = json_decode($line, true);
    $a = json_decode($answers[$k], true);
    $ours = '';
    if (isset($a['symbol']['fqcn'])) {
        $ours = substr($a['symbol']['fqcn'], 0, (int)strpos($a['symbol']['fqcn'], '::'));
    }
    if ($q['skip'] !== null) {
        $outcome = 'skipped';
    } elseif ($q['expect'] === '') {
        $outcome = $ours === '' ? 'agree' : 'ours-only';
    } elseif ($ours === '') {
        $outcome = 'ours-none';
    } else {
        $outcome = strcasecmp($ours, $q['expect']) === 0 ? 'agree' : 'differ';
    }
    $form = $q['form'];
    $byForm[$form] ??= array_fill_keys($outcomes, 0);
    $byForm[$form][$outcome]++;
    if ($outcome !== 'agree' && $outcome !== 'skipped' && count($differing) < $samples) {
        $differing[] = sprintf("  %s %s:%d %s %s %s: php %s, ours %s", $outcome, $q['file'], $q['offset'],
            $form, $q['kind'], $q['class'], $q['expect'] === '' ? '(none)' : $q['expect'],
            $ours === '' ? '(none)' : $ours);
    }
}
ksort($byForm);
$total = array_fill_keys($outcomes, 0);
foreach ($byForm as $form => $counts) {
    foreach ($counts as $o => $c) {
        $total[$o] += $c;
    }
}
$print = function (string $name, array $c): void {
    $compared = $c['agree'] + $c['differ'] + $c['ours-none'] + $c['ours-only'];
    printf("%-10s uses %6d  compared %6d  agree %6d (%5.1f%%)  differ %4d  ours-none %4d  ours-only %4d  skipped %5d\n",
        $name, $compared + $c['skipped'], $compared, $c['agree'],
        $compared ? 100.0 * $c['agree'] / $compared : 0.0, $c['differ'], $c['ours-none'], $c['ours-only'],
        $c['skipped']);
};
echo "$label\n";
$print('all', $total);
foreach ($byForm as $form => $counts) {
    $print($form, $counts);
}
echo implode("\n", $differing), $differing ? "\n" : '';
