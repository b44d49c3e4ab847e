<?php
// Inspected without a project: the file's own declarations and PHP's
// built-ins are known; only the name declared nowhere is reported.
namespace App;

class Local extends \Exception {}

function run(): int {
  $l = new Local();
  echo PHP_EOL;
  return strlen('x') + count([$l]) + missing_helper();
}
