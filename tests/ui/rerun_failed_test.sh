#!/bin/sh
# rerun_failed.sh against a stand-in test program: a case that fails once and then passes
# passes, and says it was retried (standard error and the retry log); a case that fails
# twice fails, and no retry is logged.
set -u
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Fails while the count file holds fewer than $1 marks, printing as GoogleTest does.
cat >"$dir/fake" <<'FAKE'
#!/bin/sh
n=$(cat "$(dirname "$0")/count" 2>/dev/null || echo 0)
n=$((n + 1))
echo "$n" >"$(dirname "$0")/count"
if [ "$n" -le "$FAILS" ]; then
  echo "[  FAILED  ] Fake.Case (1 ms)"
  echo "[  FAILED  ] 1 test, listed below:"
  echo "[  FAILED  ] Fake.Case"
  exit 1
fi
echo "[  PASSED  ] 1 test."
FAKE
chmod +x "$dir/fake"
bad=0
VTR2_RETRY_LOG="$dir/retried.txt" FAILS=1 "$here/rerun_failed.sh" "$dir/fake" >"$dir/out" 2>"$dir/err" ||
  { echo "a case that passed when run again failed"; bad=1; }
grep -q "RETRIED Fake.Case" "$dir/err" || { echo "the retry was not told on standard error"; bad=1; }
grep -q "RETRIED Fake.Case" "$dir/retried.txt" 2>/dev/null || { echo "the retry was not logged"; bad=1; }
rm -f "$dir/count" "$dir/retried.txt"
if VTR2_RETRY_LOG="$dir/retried.txt" FAILS=2 "$here/rerun_failed.sh" "$dir/fake" >"$dir/out" 2>&1; then
  echo "a case that failed twice passed"
  bad=1
fi
[ ! -e "$dir/retried.txt" ] || { echo "a case that failed twice was logged as retried"; bad=1; }
exit "$bad"
