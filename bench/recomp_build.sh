#!/bin/sh
# Times translating the game-sized synthetic images (1 MiB and 2 MiB of code,
# bench/game_image) and building their generated units with the build's flags for
# generated code, on two cores (the limit is ten minutes for the 2 MiB image). Besides the
# wall time it prints the compiler's CPU time halved: what two idle cores would take when
# the machine is shared.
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
cores=2
command -v taskset >/dev/null && pin="taskset -c 0,1" || pin=""
for kib in 1024 2048; do
    rm -rf "$work/img"
    "$build/bench/game_image_gen" "$work/img" $kib
    t0=$(date +%s.%N)
    "$build/tools/recomp" --rom "$work/img/game.kvd" --manifests "$work/img/man" \
        --out "$work/img/out" --report "$work/img/report.txt" 2>/dev/null
    t1=$(date +%s.%N)
    # The compilers' CPU time: the subshell's children, as `times` accounts them.
    cpu=$( (ls "$work"/img/out/*.cpp | xargs -P $cores -I{} $pin "$cxx" -I"$src" -std=c++20 \
        -DNDEBUG $flags -c {} -o {}.o; times) | tail -1)
    t2=$(date +%s.%N)
    if [ "$(ls "$work"/img/out/*.o | wc -l)" != "$(ls "$work"/img/out/*.cpp | wc -l)" ]; then
        echo "recomp_build: a generated unit did not compile" >&2
        exit 1
    fi
    src_size=$(cat "$work"/img/out/*.cpp | wc -c)
    text=$(size -t "$work"/img/out/*.o 2>/dev/null | tail -1 | awk '{print $1}')
    echo "$cpu" | awk -v a="$t0" -v b="$t1" -v c="$t2" -v k=$kib -v n=$cores -v s="$src_size" \
        -v t="${text:-0}" '
        function sec(x) { split(x, p, "m"); return p[1] * 60 + p[2] }
        { cpu = sec($1) + sec($2) }
        END { printf "%d MiB image on %d cores: generation %.1f s, compilation %.1f s (compiler CPU %.1f s, %.1f s on %d idle cores); generated %.1f MB of source, %.1f MB of machine code\n", k / 1024, n, b - a, c - b, cpu, cpu / n, n, s / 1e6, t / 1e6 }'
done
