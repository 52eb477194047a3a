#!/usr/bin/env bash
# What an install holds for Debian besides the program and its pages: the copyright file in the
# machine-readable format with LICENSE's holder and terms word for word, and the changelog,
# compressed as Debian wants it, whose latest entry is the release.
# Usage: package_docs_test.sh <source folder> <build folder> <release>
set -u
source_dir=$1 build_dir=$2 release=$3
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build_dir" --prefix "$stage" >/dev/null || fail "cmake --install failed"
doc=$stage/share/doc/talvenix

copyright=$doc/copyright
[[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "the copyright file does not name its format"
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
[[ -n $holder ]] && grep -qxF "Copyright: $holder" "$copyright" ||
  fail "the copyright file does not name LICENSE's holder '$holder'"
# The last License paragraph's text, its " ." lines turned back into empty ones.
shipped=$(awk '/^License:/ { text = ""; next }
  /^ / { line = substr($0, 2); if (line == ".") line = ""; text = text line "\n" }
  END { printf "%s", text }' "$copyright")
terms=$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")
[[ -n $terms && $shipped == "$terms" ]] || fail "the copyright file's licence is not LICENSE's"

changelog=$doc/changelog.gz
# gzip's header: no name (flags 0), no time stamp (0), best compression (extra flags 2).
read -r -a header < <(od -An -tu1 -N9 "$changelog")
[[ "${header[*]}" == "31 139 8 0 0 0 0 0 2" ]] ||
  fail "changelog.gz is not compressed with gzip -9n: header ${header[*]}"
unpacked=$stage/changelog
gzip -dc "$changelog" >"$unpacked" || fail "changelog.gz does not decompress"
version=$(dpkg-parsechangelog -l "$unpacked" -S Version 2>"$stage/parse-warnings")
[[ $version == "$release" ]] || fail "the changelog's latest entry is '$version', the release $release"
[[ ! -s $stage/parse-warnings ]] || fail "dpkg-parsechangelog warns: $(cat "$stage/parse-warnings")"

((failures == 0)) && echo "copyright and changelog as Debian wants them"
exit $((failures > 0))
