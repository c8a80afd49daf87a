#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the console's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec ./build/release/console_ui/tesmara "$@"
