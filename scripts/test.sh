#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files, builds the asan preset (warnings are
# errors) and runs every test, the build's layering check among them; then builds the threaded tests
# (those labelled tsan) under ThreadSanitizer and runs them again there; then builds the fuzz
# targets with clang (the clang preset, warnings are errors) and runs each over its corpus.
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
cmake --preset clang >/dev/null
cmake --build --preset clang --target fuzz_targets
./scripts/fuzz-smoke.sh build/clang/fuzz
