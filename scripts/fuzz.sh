#!/usr/bin/env bash
# The fuzz targets of fuzz/, built with clang in their own build folder.
#   scripts/fuzz.sh smoke [SECONDS]      every target for SECONDS (default 10) from its seeds
#   scripts/fuzz.sh run TARGET [SECONDS] one target (e.g. alyante, workbook, tables, check) for
#                                        SECONDS (default 600), keeping its corpus in the build folder
#   scripts/fuzz.sh seeds                makes fuzz/corpus/ again from the generators
#   scripts/fuzz.sh list                 the targets
# A finding is written as crash-*/leak-*/timeout-* in the fuzz build folder, with the input that
# shows it; keep it as a regression test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUADRIGO_FUZZ_BUILD:-$root/build-fuzz}

build_targets() {
  if [ ! -f "$build/build.ninja" ]; then
    CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUADRIGO_FUZZ=ON \
      ${QUADRIGO_CMAKE_ARGS:-} >/dev/null
  fi
  cmake --build "$build" -- -j"$(nproc)" >/dev/null
}

targets() { (cd "$build/fuzz" && ls fuzz-* | sed 's/^fuzz-//'); }

make_seeds() {
  local t=$1 dir=$root/fuzz/corpus/$1
  rm -rf "$dir"
  QUADRIGO_FUZZ_SEEDS=$dir "$build/fuzz/fuzz-$t" >/dev/null 2>&1 || { echo "$t: nessun seme"; return 1; }
}

# Runs target $1 for $2 seconds over corpus folder $3 (seeded from the committed seeds).
run_target() {
  local t=$1 seconds=$2 corpus=$3
  mkdir -p "$corpus"
  [ -d "$root/fuzz/corpus/$t" ] && cp -n "$root/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true
  "$build/fuzz/fuzz-$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 -artifact_prefix="$build/" \
    -print_final_stats=1 "$corpus" 2>"$build/fuzz-$t.log" || { tail -40 "$build/fuzz-$t.log"; return 1; }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz-$t.log" | tr '\n' ' ' | sed "s/^/$t: /"
  echo
}

command=${1:-smoke}
build_targets
case "$command" in
  list) targets ;;
  seeds) for t in $(targets); do make_seeds "$t"; done; du -sh "$root/fuzz/corpus" ;;
  smoke)
    seconds=${2:-10}
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    failed=0
    for t in $(targets); do run_target "$t" "$seconds" "$scratch/$t" || failed=1; done
    exit $failed ;;
  run) run_target "$2" "${3:-600}" "$build/corpus/$2" ;;
  *) echo "Uso: scripts/fuzz.sh smoke|run TARGET [SECONDI]|seeds|list" >&2; exit 2 ;;
esac
