#!/usr/bin/env bash
# The manual pages render without a warning, carry the release, and, installed, answer to every
# name the tool tells users to look up.
# Usage: pages_test.sh <source folder> <build folder> <release>
set -u
source_dir=$1 build_dir=$2 release=$3
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for page in "$source_dir"/docs/*.[1-9]; do
  warnings=$(groff -ww -z -t -man "$page" 2>&1) || fail "groff failed on $page"
  [[ -z $warnings ]] || fail "groff warns on $page: $warnings"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l failed on $page"
  [[ -z $warnings ]] || fail "man warns on $page: $warnings"
  grep -q "^\.TH .*\"Talvenix $release\"" "$page" || fail "$page does not name release $release"
done

# Installed as a package installs them: compressed, the other names as links.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build_dir" --prefix "$stage" >/dev/null || fail "cmake --install failed"
for name in clipchain clipstack cliptweak Talvenix; do
  found=$(man -M "$stage/share/man" -w "$name" 2>&1) || fail "man -w $name: $found"
  text=$(MANWIDTH=80 man -M "$stage/share/man" "$name" 2>&1) || fail "man $name failed"
  [[ $text == *clipchain* ]] || fail "man $name shows no page"
done
for name in clipchain clipstack cliptweak; do
  [[ -e $stage/share/bash-completion/completions/$name ]] || fail "no completion for $name"
done
[[ -e $stage/share/zsh/vendor-completions/_clipchain ]] || fail "no zsh completion"

((failures == 0)) && echo "pages render and install"
exit $((failures > 0))
