#!/usr/bin/env bash
# Rebuilds examples/demo.zip (a member of every method) and examples/names.zip
# (names that need mapping) with the project's own archive builder.
# Usage: examples/make_demo.sh [build-folder]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target make_demo -j8 >/dev/null
"$build/tests/make_demo" "$root/examples/demo.zip"
echo "wrote $root/examples/demo.zip"
"$build/tests/make_demo" --names "$root/examples/names.zip"
echo "wrote $root/examples/names.zip"
