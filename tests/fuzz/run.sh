#!/usr/bin/env bash
# Builds the fuzz targets and runs each of them for the given time, all at
# once, one process per target.
#   tests/fuzz/run.sh [seconds]          default 600 seconds per target
#   FUZZ_TARGETS="fuzz_unshrink fuzz_wildcard" tests/fuzz/run.sh 60
# Corpora grow in build-fuzz/corpus/<target>/ (seeded by make_seeds on the
# first run); inputs that crash, leak or hang are kept in
# build-fuzz/crashes/<target>/ and each target's log in build-fuzz/logs/.
# Exits 1 when any target found something, 0 otherwise; when clang's fuzzer
# runtime cannot be had, it says so and exits 0.
set -uo pipefail
seconds="${1:-600}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cxx="${FUZZ_CXX:-clang++}"

fuzzer_links() {
    local probe
    probe="$(mktemp -d)"
    printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
        >"$probe/probe.cpp"
    "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
    local ok=$?
    rm -rf "$probe"
    return $ok
}

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz: $cxx not found; skipping" >&2
    exit 0
fi
if ! fuzzer_links; then
    echo "fuzz: libFuzzer does not link; trying to install clang's runtime" >&2
    if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
        version="$("$cxx" --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n1)"
        apt-get update -qq >/dev/null 2>&1
        apt-get install -y -qq "libclang-rt-${version}-dev" >/dev/null 2>&1 ||
            apt-get install -y -qq "libclang-common-${version}-dev" >/dev/null 2>&1
    fi
    if ! fuzzer_links; then
        echo "fuzz: clang's fuzzer runtime is missing; skipping" >&2
        exit 0
    fi
fi

cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null || exit 2
cmake --build "$build" -j"$(nproc)" >/dev/null || { cmake --build "$build" 2>&1 | tail -n 30; exit 2; }

targets="${FUZZ_TARGETS:-fuzz_ovrel_test fuzz_ovrel_list fuzz_ovrel_verbose fuzz_ovrel_extract fuzz_quovane_names fuzz_quovane_long fuzz_quovane_verbose fuzz_unshrink fuzz_unreduce fuzz_explode fuzz_wildcard fuzz_interface}"
seeds="$build/seeds"
rm -rf "$seeds"
"$build/make_seeds" "$seeds" || exit 2
fixtures="$root/../shared/fixtures"

seed_kind() {
    case "$1" in
    fuzz_ovrel_* | fuzz_quovane_*) echo archive ;;
    fuzz_unshrink) echo unshrink ;;
    fuzz_unreduce) echo unreduce ;;
    fuzz_explode) echo explode ;;
    fuzz_wildcard) echo wildcard ;;
    fuzz_interface) echo interface ;;
    esac
}

mkdir -p "$build/logs"
pids=()
for t in $targets; do
    kind="$(seed_kind "$t")"
    corpus="$build/corpus/$t"
    crashes="$build/crashes/$t"
    mkdir -p "$corpus" "$crashes"
    extra=()
    # The real archives are read, never written: libFuzzer adds new inputs to the first folder only.
    if [ "$kind" = archive ] && [ -d "$fixtures" ]; then extra+=("$fixtures"); fi
    max_len=4096
    if [ "$kind" = archive ]; then
        max_len=16384
        extra_flags=(-dict="$root/tests/fuzz/zip.dict")
    else
        extra_flags=()
    fi
    if [ "$kind" = wildcard ]; then max_len=512; fi
    (
        cd "$crashes" &&
            exec "$build/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" \
                -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$crashes/" "${extra_flags[@]}" \
                "$corpus" "$seeds/$kind" "${extra[@]}"
    ) >"$build/logs/$t.log" 2>&1 &
    pids+=("$!")
done

for p in "${pids[@]}"; do wait "$p"; done

found=0
for t in $targets; do
    n="$(find "$build/crashes/$t" -type f | wc -l)"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -n1)"
    echo "$t: ${runs:-?} runs, $n kept input(s)"
    if [ "$n" -gt 0 ]; then
        found=1
        find "$build/crashes/$t" -type f | sed 's/^/    /'
    fi
done
exit $found
