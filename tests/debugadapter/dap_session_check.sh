#!/bin/sh
# dap-session on the sample script: every line one message, the stops, the
# values and the end are there. Usage: dap_session_check.sh DAP_SESSION SAMPLES
set -eu
tool=$1 samples=$2
port=$(XDEBUG_MODE=off php -r '$s = stream_socket_server("tcp://127.0.0.1:0");
  echo explode(":", stream_socket_get_name($s, false))[1];')
out=$(timeout 60 "$tool" --port "$port" --break "$samples/main.php:8" \
  --break "$samples/sub dir/lib.php:15" --eval '$count * 2' --next 1 "$samples/main.php")
fail() { echo "dap_session_check: $1" >&2; printf "%s\n" "$out" >&2; exit 1; }
printf "%s\n" "$out" | grep -qv '^{"dir":"\(out\|in\)","msg":{.*}}$' && fail "a line is not one message"
for needle in \
  '"command":"initialize"' \
  '"breakpoints":[{"verified":true,"line":8}]' \
  '"event":"stopped"' \
  '"path":"'"$samples"'/sub dir/lib.php"' \
  '{"name":"$count","value":"3","type":"int","variablesReference":0}' \
  '"value":"\"Ann\"","type":"string"' \
  '"value":"array(3)","type":"array"' \
  '"value":"Box {…}","type":"object"' \
  '"result":"6","type":"int"' \
  '"command":"next"' \
  '"output":"total 7\n"' \
  '"event":"terminated"' \
  '"command":"disconnect"'; do
  printf "%s\n" "$out" | grep -qF -- "$needle" || fail "missing $needle"
done
