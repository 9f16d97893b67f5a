#!/bin/sh
# Runs a GoogleTest program; the cases that failed run once more, alone. The window
# tests drive a real program on an X server while the rest of the suite loads the
# machine, and a window that shows late now and then is not a fault of the program: a
# case that fails a second time fails the test, and both runs' output stays in the log.
# A case that passes only the second time says so, on standard error and in the file
# VTR2_RETRY_LOG names (the build's Testing/Temporary/retried.txt).
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
rc=$?
cat "$out"
[ "$rc" = 0 ] && exit 0
failed=$(grep '^\[  FAILED  \] ' "$out" | grep -v 'listed below' |
  sed 's/^\[  FAILED  \] \([^ ,]*\).*/\1/' | sort -u | paste -sd: -)
[ -n "$failed" ] || exit "$rc"
echo "== the failed cases once more, alone: $failed"
"$@" --gtest_filter="$failed"
rc=$?
if [ "$rc" = 0 ]; then
  note="rerun_failed: RETRIED $failed: failed once, passed when run again alone"
  echo "$note" >&2
  log=${VTR2_RETRY_LOG:-}
  [ -n "$log" ] && echo "$(date -u +%FT%TZ) $note" >>"$log"
fi
exit "$rc"
