#!/usr/bin/env bash
# Checks that every C++ source and header of the tree is laid out as .clang-format says; lists the files
# that are not. With --fix it formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z "$clang_format" ]]; then
  echo "clang-format is not installed (./scripts/setup.sh installs it)" >&2
  exit 1
fi

# Tracked files and new ones not yet added; a fresh clone has the tracked ones only.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t candidates < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t candidates < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
files=()
for f in "${candidates[@]}"; do
  [[ -f "$f" ]] && files+=("$f")
done

if [[ "${1:-}" == "--fix" ]]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi

# One run over all files; each misplaced piece of whitespace is reported as "<file>:<line>:<col>: error".
if report=$("$clang_format" --dry-run --Werror "${files[@]}" 2>&1); then
  exit 0
fi
mapfile -t unformatted < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
if ((${#unformatted[@]} == 0)); then
  echo "$report" >&2
  exit 1
fi
echo "Not formatted as .clang-format says (fix with ./scripts/check-format.sh --fix):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
exit 1
