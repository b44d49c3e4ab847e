#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build/fuzz and
# runs each one on its seed corpus: scripts/fuzz.sh [runs per target]
# A fixed seed keeps the short CI run repeatable; long runs start the
# targets directly (see fuzz/<name>/CMakeLists.txt).
# Every folder fuzz/<name>/ builds a target <name>_fuzz, with its seeds in
# fuzz/<name>/corpus and, optionally, a dictionary fuzz/<name>/*.dict and
# extra libFuzzer options in fuzz/<name>/options.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-50000}
# clang 16 builds code that uses std::expected with non-trivial types, which
# clang 14 cannot; take it when installed.
cc=clang cxx=clang++
if command -v clang++-16 >/dev/null; then cc=clang-16 cxx=clang++-16; fi
if [ -f build/fuzz/CMakeCache.txt ] &&
    ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/$cxx\$" build/fuzz/CMakeCache.txt; then
  rm -rf build/fuzz
fi
CC=$cc CXX=$cxx cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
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
  options=()
  [ -f fuzz/"$name"/options ] && read -r -a options < fuzz/"$name"/options
  echo "fuzzing $name, $runs runs"
  if ! build/fuzz/bin/"$target" "${dict[@]}" "${options[@]}" -seed=1 -runs="$runs" -rss_limit_mb=4096 \
      -print_final_stats=1 "$work" "fuzz/$name/corpus" > "$work.log" 2>&1; then
    tail -40 "$work.log"
    echo "fuzz target $target found a fault" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$work.log" || tail -2 "$work.log"
done
