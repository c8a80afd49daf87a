#!/usr/bin/env bash
# Checks that the README and docs/DEVELOPING.md say nothing stale: every path of the repository they name
# exists and every preset they name is one of CMakePresets.json. Given a build folder that holds ctsim and
# ctsimctl, it also runs the README's fenced commands in a scratch folder (the repository linked in, the
# build folder as build/release), each block with a time limit, against a simulated telephone system of
# its own; blocks that build (scripts/run.sh, scripts/test.sh) are not run, only their scripts checked.
#   check-readme.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-}
documents=(README.md docs/DEVELOPING.md)
failures=0
fail() {
  echo "check-readme: $*" >&2
  failures=$((failures + 1))
}

# The text a reader takes as a path or a name: code spans, link targets and fenced lines.
mentions() {
  awk '/^```/ { fenced = !fenced; next } fenced { print; next } { print }' "$1" |
    grep -oE '`[^`]+`|\]\([^)]+\)|^[^`]*$' | sed -E 's/^`//; s/`$//; s/^\]\(//; s/\)$//'
}

for document in "${documents[@]}"; do
  [[ -f $document ]] || { fail "$document is missing"; continue; }
  folder=$(dirname "$document")
  # Link targets are relative to the document's folder.
  while IFS= read -r target; do
    [[ $target == http* || $target == \#* ]] && continue
    [[ -e $folder/$target ]] || fail "$document links to $target, which does not exist"
  done < <(grep -oE '\]\([^)]+\)' "$document" | sed -E 's/^\]\(//; s/\)$//')
  # Paths inside the repository: a word whose first part is a folder at the root. Words with a placeholder
  # (<preset>, *) and the build's own folder are left out.
  while IFS= read -r word; do
    word=${word#./}
    word=${word#\$PWD/}
    word=${word%%[.,:;)]}
    [[ $word == */* && $word != build/* && $word != *'<'* && $word != *'*'* && $word != *'...'* ]] || continue
    [[ -d ${word%%/*} ]] || continue
    [[ -e $word ]] || fail "$document names $word, which does not exist"
  done < <(mentions "$document" | tr -s ' \t"=' '\n\n\n\n')
  # Presets: after --preset, and the list items of the Presets section.
  while IFS= read -r preset; do
    grep -q "\"name\": \"$preset\"" CMakePresets.json || fail "$document names the preset $preset, which CMakePresets.json does not have"
  done < <({
    grep -oE -- '--preset [a-z]+' "$document" | awk '{ print $2 }'
    grep -oE '^- `[a-z]+`:' "$document" | sed -E 's/^- `//; s/`:$//'
  } | sort -u)
done

# The run command builds what the console starts from its own folder: the log collector (Collect Logs).
grep -qE -- '--target( [A-Za-z_]+)* Gathrel( |$)' scripts/run.sh ||
  fail "scripts/run.sh does not build Gathrel, which the console's Collect Logs starts"

# The README's fenced shell blocks, one file each, in a scratch folder.
if [[ -n $build ]]; then
  build=$(cd "$build" && pwd)
  for program in tools/ctsim/ctsim tools/ctsimctl/ctsimctl; do
    [[ -x $build/$program ]] || { fail "$build/$program is not built"; exit 1; }
  done
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-readme.XXXXXX")
  sim_pid=
  finish() {
    if [[ -n $sim_pid ]]; then
      kill "$sim_pid" 2>/dev/null || true
      wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
  }
  trap finish EXIT
  mkdir -p "$scratch/clone/build" "$scratch/runtime" "$scratch/blocks"
  chmod 700 "$scratch/runtime"
  for entry in "$root"/* "$root"/.[!.]*; do
    [[ $(basename "$entry") == build || $(basename "$entry") == .git ]] && continue
    ln -s "$entry" "$scratch/clone/$(basename "$entry")"
  done
  ln -s "$build" "$scratch/clone/build/release"
  awk -v out="$scratch/blocks/" '
    /^```sh$/ { n++; file = sprintf("%sblock%02d.sh", out, n); fenced = 1; next }
    /^```/ { fenced = 0; next }
    fenced { print > file }' README.md

  # ctsimctl finds the one ctsim of this user's runtime folder: a private one, so that other runs on the
  # machine do not count.
  export XDG_RUNTIME_DIR=$scratch/runtime
  (cd "$scratch/clone" && exec build/release/tools/ctsim/ctsim --scenario tools/ctsim/scenarios/demo.json --port 0) \
    >"$scratch/ctsim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 600); do
    grep -q '^control ' "$scratch/ctsim.out" && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^control ' "$scratch/ctsim.out" || { fail "ctsim did not start: $(cat "$scratch/ctsim.out")"; exit 1; }

  for block in "$scratch"/blocks/*.sh; do
    [[ -e $block ]] || { fail "README.md has no fenced sh block"; break; }
    if grep -qE 'scripts/(run|test)\.sh' "$block"; then
      # A build from scratch: not run here; the scripts it calls must exist.
      while IFS= read -r script; do
        [[ -x $script ]] || fail "README.md runs $script, which is not an executable file"
      done < <(grep -oE 'scripts/[a-z-]+\.sh' "$block" | sort -u)
      echo "check-readme: $(head -1 "$block") ... (builds: not run)"
      continue
    fi
    if ! (cd "$scratch/clone" && timeout 60 bash -euo pipefail "$block") >"$block.out" 2>&1; then
      fail "a README block failed:
$(cat "$block")
--- its output:
$(cat "$block.out")"
    else
      echo "check-readme: ran $(grep -c . "$block") lines: $(head -1 "$block") ..."
    fi
  done
fi

if ((failures > 0)); then
  echo "check-readme: $failures problem(s)" >&2
  exit 1
fi
echo "check-readme: the README and docs/DEVELOPING.md are up to date"
