#!/usr/bin/env bash
# Every status the engine defines has its line in the manual page's table, under its own name,
# and the table lists nothing the engine does not define.
# Usage: status_table_test.sh <source folder>
set -u
source_dir=$1
page=$source_dir/docs/clipchain.1

# "name = -34," inside an enumeration of OSErr values, or "constexpr OSErr name = -34;".
defined=$(find "$source_dir/platform" -name '*.h' -print0 | xargs -0 awk '
  /enum[^{]*:[ \t]*OSErr/ { inside = 1 }
  inside { print }
  inside && /}/ { inside = 0 }
  /constexpr[ \t]+OSErr[ \t]/ { sub(/^.*constexpr[ \t]+OSErr[ \t]+/, ""); print }' |
  sed -nE 's/^[[:space:]]*([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*=[[:space:]]*(-?[0-9]+)[[:space:]]*[,;}]?.*$/\2 \1/p' |
  sort -u)

# The table: ".B \-43" then a line "fnfErr: ...".
listed=$(awk '
  previous ~ /^\.B (\\-)?[0-9]+$/ && match($0, /^[A-Za-z_][A-Za-z0-9_]*:/) {
    value = previous; sub(/^\.B /, "", value); sub(/\\/, "", value)
    print value, substr($0, 1, RLENGTH - 1)
  }
  { previous = $0 }' "$page" | sort -u)

if [[ -z $defined ]]; then
  echo "FAIL: no status constants found under $source_dir/platform"
  exit 1
fi
missing=$(comm -23 <(echo "$defined") <(echo "$listed"))
extra=$(comm -13 <(echo "$defined") <(echo "$listed"))
[[ -z $missing ]] || printf 'FAIL: not in the table of %s:\n%s\n' "$page" "$missing"
[[ -z $extra ]] || printf 'FAIL: in the table but not defined:\n%s\n' "$extra"
[[ -z $missing && -z $extra ]] || exit 1
echo "$(echo "$defined" | wc -l) statuses, each with its line"
