#!/usr/bin/env bash
# Runs phpq-dump shorten, add-import and organize-imports on their fixtures
# against the golden outputs, and checks the usage errors.
set -euo pipefail
dump=$1
cd "$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$({ "$dump" shorten shorten.php
        "$dump" shorten --allow=class,function shorten.php
        "$dump" add-import shorten.php 100 'App\Models\User'
        "$dump" add-import shorten.php 30 'X\Y'; })
diff <(echo "$out") shorten.expected || fail "output differs from shorten.expected"
if "$dump" shorten --allow=bogus shorten.php 2>/dev/null; then fail "--allow=bogus accepted"; fi
if "$dump" add-import shorten.php 2>/dev/null; then fail "add-import without OFFSET FQN"; fi
if "$dump" add-import shorten.php x Y 2>/dev/null; then fail "add-import with a bad offset"; fi
out=$({ "$dump" organize-imports --project=organize organize/a.php
        "$dump" organize-imports organize/a.php; })
diff <(echo "$out") organize.expected || fail "output differs from organize.expected"
if "$dump" organize-imports --project=missing-dir organize/a.php 2>/dev/null; then
  fail "organize-imports with a missing project"
fi
echo "phpq-dump shorten, add-import and organize-imports: ok"
