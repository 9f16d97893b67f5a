#!/bin/sh
# Times translating the 1 MiB synthetic image and building its generated units with the
# build's flags for generated code, on two cores (the limit is five minutes for both).
# Usage: recomp_build.sh BUILD_DIR [C++ compiler [the build's options for generated code]]
set -e
build=$(cd "$1" && pwd)
cxx=${2:-c++}
if [ $# -gt 2 ]; then
    shift 2
    flags="$*"
else
    flags="-O1 -g0 -Wno-unused-label -Wno-unused-variable"
fi
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/recomp/recomp_synth" "$work" large
t0=$(date +%s.%N)
"$build/tools/recomp" --rom "$work/synth.kvd" --manifests "$work/man" --out "$work/out" \
    --report "$work/report.txt"
t1=$(date +%s.%N)
cores=2
command -v taskset >/dev/null && pin="taskset -c 0,1" || pin=""
ls "$work"/out/*.cpp | xargs -P $cores -I{} $pin "$cxx" -I"$src" -std=c++20 -DNDEBUG $flags \
    -c {} -o {}.o
t2=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v c="$t2" -v size="$(du -sh "$work/out" | cut -f1)" -v n=$cores \
    'BEGIN { printf "1 MiB image on %d cores: generation %.1f s, compilation %.1f s, %s generated\n", n, b - a, c - b, size }'

