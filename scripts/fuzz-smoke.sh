#!/usr/bin/env bash
# Runs each libFuzzer target of a build folder over its seed corpus (fuzz/corpus/<name without fuzz_>),
# and then, when asked for seconds, mutates for that long. The test command only replays the corpus, so that
# its outcome never depends on what a random search happens to find; mutating is for a person at work on the
# receive paths. New inputs go to a temporary folder, never into the corpus; the input that broke a target is
# kept there.
#   fuzz-smoke.sh <folder of the fuzz targets> [seconds of mutation per target, default 0]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:?the folder of the fuzz targets}
seconds=${2:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=()
while IFS= read -r target; do targets+=("$target"); done < <(find "$folder" -maxdepth 1 -type f -name 'fuzz_*' -executable | sort)
if ((${#targets[@]} == 0)); then
  echo "No fuzz target in $folder" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  [[ -d "$corpus" ]] || { echo "$name: no corpus $corpus" >&2; exit 1; }
  mkdir "$work/$name"
  if ((seconds > 0)); then
    limit=(-max_total_time="$seconds")
  else
    limit=(-runs=0)
  fi
  if ! "$target" "${limit[@]}" -print_final_stats=1 -artifact_prefix="$work/$name/" \
      "$work/$name" "$corpus" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    trap - EXIT
    echo "$name failed; the input that broke it is kept in $work/$name/" >&2
    exit 1
  fi
  echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$') runs"
done
