#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the console's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tesmara
# Without a display the console runs on the offscreen platform.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}; fi
exec ./build/release/console_ui/tesmara "$@"
