#!/usr/bin/env bash
# Runs phpq-dump scopes and todos on their fixtures and checks every line.
set -euo pipefail
dump=$1
symbols_data=$2
workspace_data=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$symbols_data"
out=$("$dump" scopes scopes.php)
expected='{"id":0,"parent":null,"depth":0,"kind":"file","name":"","fqcn":"","imports":{},"symbols":[]}
{"id":1,"parent":0,"depth":1,"kind":"namespace","name":"App","fqcn":"App","start_line":2,"end_line":2,"start_pos":6,"end_pos":190,"imports":{"mail":"Lib\\Mail"},"symbols":["mail"]}
{"id":2,"parent":1,"depth":2,"kind":"class","name":"User","fqcn":"App\\User","start_line":6,"end_line":10,"start_pos":37,"end_pos":130,"imports":{},"symbols":["user"]}
{"id":3,"parent":2,"depth":3,"kind":"method","name":"save","fqcn":"App\\User::save","start_line":7,"end_line":9,"start_pos":54,"end_pos":128,"imports":{},"symbols":["save"]}
{"id":4,"parent":3,"depth":4,"kind":"closure","name":"closure","fqcn":"","start_line":8,"end_line":8,"start_pos":104,"end_pos":116,"imports":{},"symbols":[]}
{"id":5,"parent":1,"depth":2,"kind":"function","name":"helper","fqcn":"App\\helper","start_line":12,"end_line":12,"start_pos":132,"end_pos":152,"imports":{},"symbols":["helper"]}
{"id":6,"parent":0,"depth":1,"kind":"namespace","name":"Other","fqcn":"Other","start_line":14,"end_line":14,"start_pos":154,"end_pos":190,"imports":{},"symbols":["$o"]}
{"id":7,"parent":6,"depth":2,"kind":"class","name":"","fqcn":"class@anonymous#36cf9bd0b2884af8_181","start_line":16,"end_line":16,"start_pos":181,"end_pos":189,"imports":{},"symbols":[]}'
[ "$out" = "$expected" ] || fail "scopes: $out"
[ "$("$dump" scopes --attach scopes.php)" = "$expected" ] || fail "scopes --attach"
out=$("$dump" scopes --at=104 --resolve=Nothing scopes.php)
[ "$out" = '{"at":104,"scope":4,"resolve":null}' ] || fail "scopes --at: $out"
out=$("$dump" scopes --at=0 scopes.php)
[ "$out" = '{"at":0,"scope":0}' ] || fail "scopes --at=0: $out"
if "$dump" scopes --resolve=x scopes.php 2>/dev/null; then fail "--resolve without --at"; fi

cd "$workspace_data"
out=$("$dump" todos todos.php)
expected='{"key":"9:2:TODO","marker":"TODO","priority":"high","message":"fix","context":"Mailer","start_line":2,"end_line":2,"start_pos":9,"end_pos":24}
{"key":"55:5:FIXME","marker":"FIXME","priority":"critical","message":"resend","context":"Mailer","start_line":5,"end_line":5,"start_pos":55,"end_pos":75}
{"key":"147:8:NOTE","marker":"NOTE","priority":"","message":"done","context":"Mailer::send()","start_line":8,"end_line":8,"start_pos":147,"end_pos":156}'
[ "$out" = "$expected" ] || fail "todos: $out"
echo "phpq-dump scopes and todos: ok"
