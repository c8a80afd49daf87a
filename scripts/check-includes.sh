#!/usr/bin/env bash
# Compiles alone (syntax only, with its unity batch's flags) each C++ source that the latest commits
# added or changed, so that a source missing an include of its own fails here and not first in the
# release build, which compiles every source alone. Run after the asan build: it reads that build's
# compile commands and generated headers. Every source alone costs more than the clean run's budget (the
# includes preset does that by hand); the newest changes are where a missing include comes from.
#   TESMARA_INCLUDES_COMMITS  how many of the latest commits to look at (30)
#   TESMARA_INCLUDES_CAP      at most this many sources, the most recently changed first (40)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
commits=${TESMARA_INCLUDES_COMMITS:-30}
cap=${TESMARA_INCLUDES_CAP:-40}
out=$build/includes-check
mkdir -p "$out"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-includes: not a git clone, no latest changes to compile alone"
  exit 0
fi

# A shallow clone's oldest commit shows every file as added: it is left out.
shallow_file=$(git rev-parse --git-path shallow)
shallow=""
[[ -f $shallow_file ]] && shallow=$(cat "$shallow_file")
: >"$out/sources.txt"
declare -A seen=()
taken=0
for commit in $(git rev-list -n "$commits" HEAD); do
  [[ " $shallow " == *" $commit "* ]] && continue
  while IFS= read -r file; do
    [[ -n $file && -f $file && -z ${seen[$file]:-} ]] || continue
    seen[$file]=1
    if ((taken < cap)); then
      echo "$PWD/$file" >>"$out/sources.txt"
      taken=$((taken + 1))
    fi
  done < <(git diff-tree --no-commit-id --name-only -r --diff-filter=AM "$commit" -- '*.cpp')
done

cmake -DBUILD_DIR="$PWD/$build" -DSOURCES_FILE="$out/sources.txt" -DOUT_DIR="$PWD/$out" \
  -P cmake/IncludesCheck.cmake
ninja -C "$out" -k 0
