#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files, builds the asan preset (warnings are
# errors) and runs every test, the build's layering check among them; then builds the threaded tests
# (those labelled tsan) under ThreadSanitizer and runs them again there; last it compiles every source
# alone (the includes preset), since the asan and tsan builds compile unity batches, in which a source
# that misses an include of its own still compiles. Every fuzz target's corpus is
# replayed by the asan tests; building the targets with clang and mutating is done by hand
# (scripts/fuzz-smoke.sh), which keeps the clean run inside its CPU budget.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check-format.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan "$@"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target tsan_tests
ctest --preset tsan "$@"
# Objects only: nothing is linked or run. Through the compiler cache, a run recompiles only what changed.
cmake --preset includes >/dev/null
objects=$(ninja -C build/includes -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p')
# shellcheck disable=SC2086 # one object path a word
ninja -C build/includes $objects
