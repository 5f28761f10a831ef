#!/usr/bin/env bash
# Builds Release, writes the benchmark archives, times the built programs
# against cat and cp in the same run (best of RUNS), measures peak memory and
# prints a table of the targets with pass or fail.
#
#   bench/run_bench.sh                 everything
#   RUNS=11 bench/run_bench.sh         more repetitions
#   BUILD_DIR=... ARCHIVE_DIR=...      where the build and the archives go
#   GBENCH=1 bench/run_bench.sh        also run the in-process Google Benchmark cases
#
# Exit status: 0 when every target passed, 1 otherwise.
set -u

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-bench}
ARCH=${ARCHIVE_DIR:-$BUILD/bench-archives}
RUNS=${RUNS:-7}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ovrel-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

if [ ! -x /usr/bin/time ]; then
    echo "run_bench.sh: /usr/bin/time is needed for peak memory (package \"time\")" >&2
    exit 2
fi

echo "== building (Release) in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DOVREL_TESTS=ON -DOVREL_BENCH=ON >/dev/null || exit 2
cmake --build "$BUILD" -j"$(nproc)" --target ovrel quovane make_bench_archives >/dev/null || exit 2
OVREL=$BUILD/ovrel
QUOVANE=$BUILD/quovane

mkdir -p "$ARCH"
if [ ! -f "$ARCH/.complete-prose" ]; then
    echo "== writing archives in $ARCH"
    "$BUILD/bench/make_bench_archives" "$ARCH" >/dev/null || exit 2
    touch "$ARCH/.complete-prose"
fi

# Wall time in microseconds of one run of "$@", output to /dev/null.
once() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    local end=$EPOCHREALTIME
    echo $(( ${end/./} - ${start/./} ))
}

# Best of RUNS, in microseconds.
best() {
    local best_us=
    for ((i = 0; i < RUNS; i++)); do
        local t
        t=$(once "$@")
        if [ -z "$best_us" ] || [ "$t" -lt "$best_us" ]; then best_us=$t; fi
    done
    echo "$best_us"
}

# The same for a run in a fresh, empty directory (extraction and cp).
fresh_once() {
    local dir
    dir=$(mktemp -d "$WORK/run.XXXXXX")
    local start=$EPOCHREALTIME
    (cd "$dir" && "$@" >/dev/null 2>&1)
    local end=$EPOCHREALTIME
    rm -rf "$dir"
    echo $(( ${end/./} - ${start/./} ))
}

fresh_best() {
    local best_us=
    for ((i = 0; i < RUNS; i++)); do
        local t
        t=$(fresh_once "$@")
        if [ -z "$best_us" ] || [ "$t" -lt "$best_us" ]; then best_us=$t; fi
    done
    echo "$best_us"
}

# Best of RUNS for two commands run by turns, so that both meet the same load
# on the machine: sets PAIR_A and PAIR_B (microseconds). FRESH=1 runs each in
# a fresh directory. The two commands are given as strings.
pair() {
    local a=$1 b=$2
    PAIR_A= PAIR_B=
    for ((i = 0; i < RUNS; i++)); do
        local ta tb
        if [ "${FRESH:-0}" = 1 ]; then
            # shellcheck disable=SC2086
            ta=$(fresh_once $a)
            # shellcheck disable=SC2086
            tb=$(fresh_once $b)
        else
            # shellcheck disable=SC2086
            ta=$(once $a)
            # shellcheck disable=SC2086
            tb=$(once $b)
        fi
        if [ -z "$PAIR_A" ] || [ "$ta" -lt "$PAIR_A" ]; then PAIR_A=$ta; fi
        if [ -z "$PAIR_B" ] || [ "$tb" -lt "$PAIR_B" ]; then PAIR_B=$tb; fi
    done
}

# Peak resident memory in KiB of one run.
peak_kib() {
    local dir
    dir=$(mktemp -d "$WORK/mem.XXXXXX")
    (cd "$dir" && /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null 2>&1)
    rm -rf "$dir"
    tail -n 1 "$WORK/rss"
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }

FAILED=0
ROWS=()
row() {  # target, measured, limit, pass (1/0)
    local verdict=pass
    if [ "$4" != 1 ]; then verdict=FAIL; FAILED=1; fi
    ROWS+=("$(printf '%-40s %-38s %-14s %s' "$1" "$2" "$3" "$verdict")")
}
le() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? 1 : 0 }'; }
ge() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b) ? 1 : 0 }'; }

# Warm the page cache so that every reader sees the same state.
cat "$ARCH"/*.zip >/dev/null

echo "== timing (best of $RUNS)"
S256=$ARCH/stored_256m.zip
S128=$ARCH/stored_128m.zip

pair "cat $S256" "$OVREL -t $S256"
cat_us=$PAIR_A test_us=$PAIR_B
row "1. -t 256 MiB stored <= 2 x cat" "$(ms "$test_us") (cat $(ms "$cat_us"))" "$(ms $((2 * cat_us)))" "$(le "$test_us" $((2 * cat_us)))"

FRESH=1 pair "cp $S256 copy.zip" "$OVREL -q $S256"
cp_us=$PAIR_A extract_us=$PAIR_B
limit=$(awk -v c="$cp_us" 'BEGIN { printf "%d", c * 1.2 }')
row "2. extract 256 MiB stored <= 1.2 x cp" "$(ms "$extract_us") (cp $(ms "$cp_us"))" "$(ms "$limit")" "$(le "$extract_us" "$limit")"

MEMBER=16777216
decoder() {  # label, archive, MB/s floor
    local us
    us=$(best "$OVREL" -t "$ARCH/$2")
    local rate
    rate=$(awk -v b=$MEMBER -v us="$us" 'BEGIN { printf "%.0f", b / us }')
    row "3. -t $1 16 MiB" "$rate MB/s ($(ms "$us"))" ">= $3 MB/s" "$(ge "$rate" "$3")"
}
decoder shrink shrink_16m.zip 180
for f in 1 2 3 4; do decoder "reduce factor $f" "reduce${f}_16m.zip" 200; done
for v in 4k2 4k3 8k2 8k3; do decoder "implode $v" "implode_${v}_16m.zip" 250; done

M60=$ARCH/many_60000.zip
M30=$ARCH/many_30000.zip
listing() {  # label, limit in ms, command...
    local label=$1 limit_ms=$2
    shift 2
    local us
    us=$(best "$@" "$M60")
    row "4. $label 60,000 members" "$(ms "$us")" "<= $limit_ms ms" "$(le "$us" $((limit_ms * 1000)))"
}
listing "ovrel -l" 50 "$OVREL" -l
listing "ovrel -v" 50 "$OVREL" -v
listing "quovane -l" 50 "$QUOVANE" -l
listing "quovane -v" 250 "$QUOVANE" -v

# Against 7-Zip's test command, the fastest other tool that decodes these
# methods, timed by turns: shrink at least 3x and implode at least 4x faster.
# It cannot decode reduce, which has a floor of 300 MB/s of output instead.
SEVEN=$(command -v 7zz || true)
against_7zz() {  # label, archive, bytes of output
    local label=$1 f=$2 bytes=$3
    case $label in
        *reduce*)
            local us rate
            us=$(best "$OVREL" -tq "$f")
            rate=$(awk -v b="$bytes" -v us="$us" 'BEGIN { printf "%.0f", b / us }')
            row "7. -tq $label" "$rate MB/s ($(ms "$us"))" ">= 300 MB/s" "$(ge "$rate" 300)"
            ;;
        *)
            if [ -z "$SEVEN" ]; then
                echo "run_bench.sh: 7zz not found (Debian package 7zip): $label not compared" >&2
                return
            fi
            local floor=4
            case $label in *shrink*) floor=3 ;; esac
            pair "$SEVEN t $f" "$OVREL -tq $f"
            local speedup rate
            speedup=$(awk -v s="$PAIR_A" -v o="$PAIR_B" 'BEGIN { printf "%.2f", s / o }')
            rate=$(awk -v b="$bytes" -v us="$PAIR_B" 'BEGIN { printf "%.0f", b / us }')
            row "7. -tq $label vs 7zz t" "${speedup}x, $rate MB/s ($(ms "$PAIR_B") vs $(ms "$PAIR_A"))" ">= ${floor}x" "$(ge "$speedup" "$floor")"
            ;;
    esac
}

# Archives from an independent compressor (../shared/bench, when present),
# each 8 MiB of output in three members; then 16 MiB of ordinary text that
# compresses to about half, from our own encoders.
SHARED_BENCH=${SHARED_BENCH:-$ROOT/../shared/bench}
if [ -d "$SHARED_BENCH" ]; then
    echo "== independent archives in $SHARED_BENCH"
    cat "$SHARED_BENCH"/*.zip >/dev/null
    for a in shrink reduce1 reduce2 reduce3 reduce4 implode_4k2t implode_4k3t implode_8k2t implode_8k3t; do
        [ -f "$SHARED_BENCH/$a.zip" ] && against_7zz "$a.zip (independent)" "$SHARED_BENCH/$a.zip" 8388608
    done
else
    echo "== $SHARED_BENCH not found: independent archives skipped"
fi
for a in shrink reduce1 reduce2 reduce3 reduce4 implode_4k2 implode_4k3 implode_8k2 implode_8k3; do
    against_7zz "prose_$a 16 MiB" "$ARCH/prose_${a}_16m.zip" $MEMBER
done

echo "== peak memory"
SMALL=$ARCH/small.zip
memory() {  # label, command (archive appended)
    local label=$1
    shift
    local small big many
    small=$(peak_kib "$@" "$SMALL")
    big=$(peak_kib "$@" "$S256")
    many=$(peak_kib "$@" "$M60")
    local top=$small low=$small
    for v in $big $many; do
        [ "$v" -gt "$top" ] && top=$v
        [ "$v" -lt "$low" ] && low=$v
    done
    row "5. RSS $label" "small $small, 256M $big, 60k $many KiB" "<= 4096 KiB" "$(le "$top" 4096)"
    row "5. RSS $label spread" "$((top - low)) KiB" "<= 512 KiB" "$(le $((top - low)) 512)"
}
memory "ovrel -t" "$OVREL" -t
memory "ovrel (extract)" "$OVREL" -q
memory "ovrel -l" "$OVREL" -l
memory "ovrel -v" "$OVREL" -v
memory "quovane -l" "$QUOVANE" -l
memory "quovane -v" "$QUOVANE" -v
for a in shrink_16m reduce1_16m reduce4_16m implode_4k2_16m implode_8k3_16m; do
    kib=$(peak_kib "$OVREL" -t "$ARCH/$a.zip")
    row "5. RSS ovrel -t $a" "$kib KiB" "<= 4096 KiB" "$(le "$kib" 4096)"
done

echo "== linear cost"
# Doubling the work doubles the time beyond the fixed cost of a run (that of
# the one-member archive): the ratio must lie within 1.7 to 2.3.
base_test=$(best "$OVREL" -t "$SMALL")
linear() {  # label, us for n, us for 2n, fixed us
    local ratio
    ratio=$(awk -v a="$2" -v b="$3" -v f="$4" 'BEGIN { d = a - f; if (d < 1) d = 1; printf "%.2f", (b - f) / d }')
    local ok
    ok=$(awk -v r="$ratio" 'BEGIN { print (r >= 1.7 && r <= 2.3) ? 1 : 0 }')
    row "6. $1 x2" "ratio $ratio" "1.7 to 2.3" "$ok"
}
pair "$OVREL -t $S128" "$OVREL -t $S256"
linear "-t stored 128->256 MiB" "$PAIR_A" "$PAIR_B" "$base_test"
base_extract=$(fresh_best "$OVREL" -q "$SMALL")
FRESH=1 pair "$OVREL -q $S128" "$OVREL -q $S256"
linear "extract stored 128->256 MiB" "$PAIR_A" "$PAIR_B" "$base_extract"
for a in shrink reduce1 reduce4 implode_4k2 implode_8k3; do
    pair "$OVREL -t $ARCH/${a}_8m.zip" "$OVREL -t $ARCH/${a}_16m.zip"
    linear "-t $a 8->16 MiB" "$PAIR_A" "$PAIR_B" "$base_test"
done
for cmd in "$OVREL -l" "$OVREL -v" "$QUOVANE -l" "$QUOVANE -v"; do
    # shellcheck disable=SC2086
    base=$(best $cmd "$SMALL")
    pair "$cmd $M30" "$cmd $M60"
    linear "$(basename "${cmd%% *}") ${cmd##* } 30k->60k members" "$PAIR_A" "$PAIR_B" "$base"
done

echo
printf '%-40s %-38s %-14s %s\n' "target" "measured" "limit" "verdict"
printf '%s\n' "${ROWS[@]}"

if [ "${GBENCH:-0}" = 1 ]; then
    echo
    echo "== in-process benchmarks"
    cmake --build "$BUILD" -j"$(nproc)" --target ovrel_bench >/dev/null && "$BUILD/bench/ovrel_bench"
fi

exit $FAILED
