#!/usr/bin/env bash
# check-format.sh [BASE]: checks the C++ lines changed since BASE against .clang-format, with
# clang-format --dry-run -Werror on each changed .cpp and .h file, limited to the changed lines so
# that older code needs no reformat before it is touched. BASE defaults to the merge base with
# main; on main itself (or where there is no main) to the previous commit. Uncommitted changes
# count. Exit code 1 when a changed line is not formatted; the messages show where and how.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "check-format.sh: not a git checkout, nothing to compare with" >&2
  exit 0
fi

base=${1:-}
if [[ -z $base ]]; then
  head=$(git rev-parse HEAD)
  for ref in main origin/main; do
    if mb=$(git merge-base HEAD "$ref" 2>/dev/null) && [[ $mb != "$head" ]]; then
      base=$mb
      break
    fi
  done
fi
if [[ -z $base ]]; then
  if ! base=$(git rev-parse -q --verify 'HEAD~1^{commit}'); then
    echo "check-format.sh: no previous commit to compare with" >&2
    exit 0
  fi
fi

# "file start:end" for the new side of every hunk (renames detected, so a moved file counts only
# for the lines it changed); a hunk header reads "@@ -a,b +start,count @@", count 1 when left out,
# 0 for a removal.
changed_lines() {
  git diff -U0 -M --no-color --diff-filter=ACMR "$base" -- '*.cpp' '*.h' |
    awk '/^\+\+\+ / { file = substr($0, 7); next }
         /^@@ / { split($3, n, ","); start = substr(n[1], 2); count = (2 in n) ? n[2] : 1
                  if (count > 0) print file, start ":" start + count - 1 }'
}

status=0
checked=0
declare -A ranges=()
while read -r file range; do
  ranges[$file]+=" --lines=$range"
done < <(changed_lines)
for file in "${!ranges[@]}"; do
  checked=$((checked + 1))
  # shellcheck disable=SC2086 # the ranges are words
  clang-format --dry-run -Werror ${ranges[$file]} "$file" || status=1
done

if ((status)); then
  echo "check-format.sh: changed lines differ from .clang-format (clang-format -i --lines=... fixes them)" >&2
else
  echo "check-format.sh: $checked changed C++ file(s) formatted"
fi
exit $status
