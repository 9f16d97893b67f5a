#!/usr/bin/env bash
# Runs the fuzz targets of a VTR2_FUZZ build: run.sh BUILD_DIR [SECONDS] [TARGET...]
# Each target runs SECONDS (default 60; the state target three times that) from its
# seeds (made by fuzz_seeds) and the corpus it kept before; any crash, hang, leak or
# sanitizer report fails the run.
# FUZZ_TIMEOUT sets the seconds one input may take (default 1, libFuzzer's smallest:
# alone, the slowest inputs take a few tenths of a second).
set -uo pipefail
build=$(cd "$1" && pwd)
secs=${2:-60}
[ -n "$secs" ] || secs=60
shift 2 2>/dev/null || shift $#
targets=${*:-"state rom settings script preview slot battery manifest flow"}
src=$(cd "$(dirname "$0")/../.." && pwd)

mkdir -p "$build/fuzz"
seeds=$(mktemp -d "$build/fuzz/seeds.XXXXXX")
trap 'rm -rf "$seeds"' EXIT
mkdir -p "$seeds/manifest"
"$build/tests/fuzz/fuzz_seeds" "$seeds" || exit 1
cp "$src"/game/cpu/*.map "$src"/game/vxg/*.map "$seeds/manifest/" 2>/dev/null || true

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0 passed=0 nfailed=0
for t in $targets; do
  corpus="$build/fuzz/corpus/$t"
  out="$build/fuzz/out/$t"
  mkdir -p "$corpus" "$out" "$seeds/$t"
  log="$build/fuzz/$t.log"
  t_secs=$secs
  case $t in
    slot) max_len=600000 ;; # a whole state
    # A thousand changed bytes; each input runs a frame, so this target runs three times
    # as long to try as many states as the quick targets try files.
    state) max_len=3001 t_secs=$((secs * 3)) ;;
    flow) max_len=4104 ;;
    *) max_len=70000 ;;
  esac
  echo "== fuzz_$t for ${t_secs}s"
  (cd "$out" && "$build/tests/fuzz/fuzz_$t" -max_total_time="$t_secs" -timeout="${FUZZ_TIMEOUT:-1}" \
    -rss_limit_mb=4096 -max_len=$max_len -print_final_stats=1 -artifact_prefix="$out/" \
    "$corpus" "$seeds/$t") >"$log" 2>&1
  rc=$?
  grep -E "^stat::number_of_executed_units|^Done [0-9]+ runs" "$log" | tail -n 2
  if [ $rc = 0 ]; then
    passed=$((passed + 1))
  else
    failed=1
    nfailed=$((nfailed + 1))
    echo "fuzz_$t FAILED (exit $rc); the last lines of $log:"
    tail -n 40 "$log"
  fi
done
echo "fuzz: $passed passed, $nfailed failed"
exit $failed
