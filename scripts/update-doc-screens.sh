#!/usr/bin/env bash
# Copies the window pictures the README shows from the pictures the GUI tests save (test-screens/ of a
# build folder, build/asan by default) into docs/screens/. Run the window tests first:
#   ctest --preset asan -R 'ConsoleWindowAgainstCtSim|CtSimCallActions'
# A picture the tests did not save stops the script, naming it; nothing is copied then.
set -euo pipefail
cd "$(dirname "$0")/.."
screens=${1:-build/asan}/test-screens

# test picture -> picture in docs/screens (the README names the latter)
pictures=(
  "window-login-dialog.png login-dialog.png"
  "actions-01-caller-waits.png caller-waiting.png"
  "actions-02-answered.png call-answered.png"
)

for pair in "${pictures[@]}"; do
  read -r from _ <<<"$pair"
  if [[ ! -f "$screens/$from" ]]; then
    echo "update-doc-screens: $screens/$from is missing; run the window tests first." >&2
    exit 1
  fi
done
mkdir -p docs/screens
for pair in "${pictures[@]}"; do
  read -r from to <<<"$pair"
  cp "$screens/$from" "docs/screens/$to"
  echo "docs/screens/$to <- $screens/$from"
done
