#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build/fuzz and
# runs each one on its seed corpus: scripts/fuzz.sh [runs per target]
# A fixed seed keeps the short CI run repeatable; long runs start the
# targets directly (see fuzz/<name>/CMakeLists.txt).
# Every folder fuzz/<name>/ builds a target <name>_fuzz, with its seeds in
# fuzz/<name>/corpus and, optionally, a dictionary fuzz/<name>/*.dict.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-50000}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPHPQ_FUZZ=ON -DPHPQ_SANITIZE=ON -DPHPQ_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
# Only the targets this compiler can build are defined.
defined=$(ninja -C build/fuzz -t targets all)
targets=()
for dir in fuzz/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] || continue
  if grep -q "^bin/${name}_fuzz:" <<<"$defined"; then targets+=("${name}_fuzz"); fi
done
echo "fuzz targets: ${targets[*]}"
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 0; }
cmake --build build/fuzz -j"${PHPQ_JOBS:-$(nproc)}" --target "${targets[@]}"
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  work=build/fuzz/work-$name
  rm -rf "$work"; mkdir -p "$work"
  dict=()
  for d in fuzz/"$name"/*.dict; do [ -f "$d" ] && dict=(-dict="$d"); done
  echo "fuzzing $name, $runs runs"
  if ! build/fuzz/bin/"$target" "${dict[@]}" -seed=1 -runs="$runs" -rss_limit_mb=4096 \
      -print_final_stats=1 "$work" "fuzz/$name/corpus" > "$work.log" 2>&1; then
    tail -40 "$work.log"
    echo "fuzz target $target found a fault" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$work.log" || tail -2 "$work.log"
done
