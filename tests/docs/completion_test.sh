#!/usr/bin/env bash
# Sources the bash completion in a clean shell and checks what it offers for a few command lines.
# Usage: completion_test.sh <completion file>
set -u
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir movies
touch a.mov b.MP4 song.mp3 notes.txt "with space.mov" movies/c.mov

# shellcheck source=/dev/null
source "$completion"
failures=0

# complete <expected, sorted and space-separated> <word>...: the last word is the one completed.
check() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _clipchain
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: ${COMP_WORDS[*]}|"
    echo "  expected: $expected"
    echo "  got:      $got"
    ((failures++))
  fi
}

# Options by function, the help and the version among them.
check "-unique-tracks" clipchain -uni
check "" clipstack -uni
check "-scale -self-contained -sscale" clipstack -s
check "-save-in-place -self-contained -sscale" /usr/bin/cliptweak -s
check "-name-from-stdin -names-from-stdin" clipstack -na
check "-name-from-stdin -names-from-stdin" cliptweak -na
check "--help --version" clipchain --
check "-h -hscale -htranslate" cliptweak -h
# Options stand anywhere before "-": after a file name the whole-run options of the function are
# offered too, as are the help and the version.
check "-q" clipchain -q
check "-q" clipchain a.mov -q
check "-o" clipchain a.mov -o
check "-list" clipchain a.mov -lis
check "-scale -self-contained -sscale" clipstack a.mov b.mov -s
check "-force-same-tracks" clipchain a.mov -track t -f
check "-save-in-place -self-contained -sscale" cliptweak a.mov -s
check "" clipstack a.mov -uni
check "-mp4" clipchain a.mov -list b.mov -mp
check "--help --version" cliptweak a.mov --
# A value is never an option; "-about" is offered right after a scale or rotate value.
check "" clipchain -track -
check "-about" clipchain -rotate 90 -ab
check "" clipchain -rotate 90 -about 1 -
check "" clipchain -list -ab
check "" clipchain -rotate 90 a.mov -ab
# File names: any file for inputs, movie files and folders for -o; "-" ends the options.
check "a.mov b.MP4 movies notes.txt song.mp3 with space.mov" clipchain ""
check "a.mov b.MP4 movies song.mp3 with space.mov" clipchain a.mov -o ""
check "movies/c.mov" cliptweak -o movies/
check "with space.mov" clipchain -rate 2 w
check "" clipchain - -q
check "" clipchain a.mov - --
check "-o" clipchain -o x.mov -track t a.mov -o
# Names read from standard input: names on the command line are ignored, so none is offered;
# options and the output's name still are.
check "" clipchain -names-from-stdin ""
check "" cliptweak -name-from-stdin -list a
check "-o" clipstack -names-from-stdin -o
check "a.mov b.MP4 movies song.mp3 with space.mov" clipchain -names-from-stdin -o ""

# The program names are bound to the function.
for name in clipchain clipstack cliptweak; do
  [[ $(complete -p "$name" 2>/dev/null) == "complete -F _clipchain $name" ]] || {
    echo "FAIL: $name is not bound"
    ((failures++))
  }
done

((failures == 0)) && echo "all completions as expected"
exit $((failures > 0))
