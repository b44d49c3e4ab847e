<?php
// Writes generated stable versions and constraints as queries for
// phpq-dump meta versions, and Composer's own answers beside them.
// Usage: php generate.php QUERIES EXPECTED
require '/usr/share/php/Composer/Semver/autoload.php';

use Composer\Semver\Semver;

mt_srand(20261231);

function version(): string {
  $parts = mt_rand(1, 3);
  $out = [];
  for ($i = 0; $i < $parts; $i++) $out[] = mt_rand(0, 3);
  return implode('.', $out);
}

function term(): string {
  switch (mt_rand(0, 5)) {
    case 0:
      return mt_rand(0, 3) . '.*';
    case 1:
      return mt_rand(0, 3) . '.' . mt_rand(0, 3) . '.*';
    default:
      $ops = ['', '=', '==', '!=', '>', '>=', '<', '<=', '^', '~'];
      return $ops[mt_rand(0, count($ops) - 1)] . version();
  }
}

function alternative(): string {
  $terms = [term()];
  if (mt_rand(0, 2) == 0) $terms[] = term();
  return implode(mt_rand(0, 1) ? ', ' : ' ', $terms);
}

$queries = fopen($argv[1], 'w');
$expected = fopen($argv[2], 'w');
for ($n = 0; $n < 3000; $n++) {
  $alternatives = [alternative()];
  if (mt_rand(0, 3) == 0) $alternatives[] = alternative();
  $constraint = mt_rand(0, 40) == 0 ? '*' : implode(' || ', $alternatives);
  $v = version();
  fwrite($queries, json_encode(['version' => $v, 'constraint' => $constraint]) . "\n");
  fwrite($expected, json_encode(['result' => Semver::satisfies($v, $constraint)]) . "\n");
}
