#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files, builds the asan preset (warnings are
# errors) and runs every test, the build's layering check among them; then builds the threaded tests
# (those labelled tsan) under ThreadSanitizer and runs them again there. The sources the latest commits
# changed are compiled alone as well (scripts/check-includes.sh), so that one missing an include of its
# own fails here; compiling every source alone (the includes preset) is done by hand: from an empty
# compiler cache it costs more than the whole clean run's budget. Every fuzz target's corpus is
# replayed by the asan tests; building the targets with clang and mutating is done by hand
# (scripts/fuzz-smoke.sh), which keeps the clean run inside its CPU budget.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check-format.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
./scripts/check-includes.sh
ctest --preset asan "$@"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target tsan_tests
ctest --preset tsan "$@"
