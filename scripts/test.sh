#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files, builds the asan preset (warnings are
# errors) and runs every test, the build's layering check among them.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check-format.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan "$@"
