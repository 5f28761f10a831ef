#!/usr/bin/env bash
# The library's and the programs' tests on other machines: built with
# Debian's cross compilers for s390x (64-bit, big-endian) and i686 (32-bit)
# and run under qemu-user, so that a byte-order or word-size assumption in
# the decoders, the CRC or the programs shows as a failing test.
#
#   tests/cross/run.sh            both machines
#   tests/cross/run.sh s390x      one of them (s390x or i686)
#
# Each machine builds in build-cross/<machine>/ at the top of the work tree:
# GoogleTest from Debian's googletest sources with the same cross compiler,
# then the project without the Python module and the benchmarks (both are
# for the host: its Python cannot load a library of another machine, and
# timings under an emulator mean nothing). CTest runs every test through
# qemu, and the tests run the programs through it too. JOBS sets the build's
# and CTest's parallelism (default: every core).
#
# Left out, with the reason each shows as its skip message: the tests that
# build C programs with the host's C compiler against the library, which is
# of the other machine. Everything else must pass.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
jobs="${JOBS:-$(nproc)}"

machines=("$@")
((${#machines[@]})) || machines=(s390x i686)
for machine in "${machines[@]}"; do
    case "$machine" in
        s390x | i686) ;;
        *) echo "error: unknown machine '$machine' (s390x or i686)" >&2; exit 2 ;;
    esac
done

# --- Debian's packages: the cross compilers with their libraries, qemu-user,
# the GoogleTest sources. Whatever is missing is installed.
packages=(cmake qemu-user googletest)
for machine in "${machines[@]}"; do
    case "$machine" in
        s390x) packages+=(g++-s390x-linux-gnu) ;;
        i686) packages+=(g++-i686-linux-gnu) ;;
    esac
done
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    if ! apt-get update || ! DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"; then
        echo "error: could not install ${missing[*]} from Debian's packages (no network?)" >&2
        exit 1
    fi
fi

# The skipped tests of a CTest log by the reason each gives: the count, the
# reason, the suites.
skip_reasons() {
    awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
         /: Skipped$/ {
             getline reason
             suite = name; sub(/^[^.]*\//, "", suite); sub(/\..*/, "", suite)
             count[reason]++
             if (index(" " suites[reason] " ", " " suite " ") == 0) suites[reason] = suites[reason] " " suite
         }
         END { for (r in count) printf "    %d skipped: %s (%s)\n", count[r], r, substr(suites[r], 2) }' "$1"
}

summary=()
status=0
for machine in "${machines[@]}"; do
    toolchain="$root/tests/cross/$machine.cmake"
    build="$root/build-cross/$machine"
    echo "=== $machine: GoogleTest"
    cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$build/googletest-installed" >/dev/null
    cmake --build "$build/googletest" -j"$jobs" >/dev/null
    cmake --install "$build/googletest" >/dev/null

    echo "=== $machine: build"
    cmake -S . -B "$build/ovrel" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DGTest_DIR="$build/googletest-installed/lib/cmake/GTest" \
        -DOVREL_PYTHON=OFF -DOVREL_BENCH=OFF >/dev/null
    cmake --build "$build/ovrel" -j"$jobs"

    echo "=== $machine: tests under qemu"
    log="$build/ctest.log"
    if ctest --test-dir "$build/ovrel" --output-on-failure -j"$jobs" --no-tests=error 2>&1 | tee "$log"; then
        result="passed"
    else
        result="FAILED"
        status=1
    fi
    # CTest counts a skipped test as passed; here they are apart.
    total="$(sed -nE 's/^[0-9]+% tests passed, [0-9]+ tests? failed out of ([0-9]+)$/\1/p' "$log")"
    failed="$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of [0-9]+$/\1/p' "$log")"
    skipped="$(grep -c '(Skipped)$' "$log" || true)"
    if [[ -n "$total" && -n "$failed" ]]; then
        summary+=("$machine: $result: $((total - failed - skipped)) passed, $failed failed, $skipped skipped, of $total")
    else
        summary+=("$machine: $result: no test count")
    fi
    while IFS= read -r line; do summary+=("$line"); done < <(skip_reasons "$build/ovrel/Testing/Temporary/LastTest.log")
done

echo
for line in "${summary[@]}"; do echo "$line"; done
exit "$status"
