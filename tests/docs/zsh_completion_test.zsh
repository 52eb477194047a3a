#!/usr/bin/env zsh
# Runs the zsh completion function with compadd and _files recorded instead of shown, and checks
# what it offers for a few command lines.
# Usage: zsh_completion_test.zsh <completion file>
emulate -L zsh
setopt extendedglob
eval "_clipchain() {
$(<$1)
}"
local -a reply
# compadd offers the words that begin with what is typed, as the real one does.
compadd() {
  local w
  for w in "${@[${@[(i)--]}+1,-1]}"; do [[ $w == ${(b)PREFIX}* ]] && reply+=("$w"); done
  return 0
}
_files() { reply+=("<files $*>") }

integer failures=0
# check <expected, sorted and space-separated> <word>...: the last word is the one completed.
check() {
  local expected=$1
  shift
  local -a words=("$@")
  local CURRENT=$#words PREFIX=${words[-1]}
  reply=()
  _clipchain
  local got=${(j: :)${(o)reply}}
  if [[ $got != $expected ]]; then
    print "FAIL: $words|"
    print "  expected: $expected"
    print "  got:      $got"
    (( failures++ ))
  fi
}

# Options by function, the help and the version among them.
check "-unique-tracks" clipchain -uni
check "" clipstack -uni
check "-scale -self-contained -sscale" clipstack -s
check "-save-in-place -self-contained -sscale" /usr/bin/cliptweak -s
check "-name-from-stdin -names-from-stdin" clipstack -na
check "--help --version" clipchain --
check "-h -hscale -htranslate" cliptweak -h
# Options stand anywhere before "-", whole-run ones included.
check "-q" clipchain a.mov -q
check "-o" clipchain a.mov -o
check "-scale -self-contained -sscale" clipstack a.mov b.mov -s
check "-force-same-tracks" clipchain a.mov -track t -f
check "-save-in-place -self-contained -sscale" cliptweak a.mov -s
check "" clipstack a.mov -uni
check "--help --version" cliptweak a.mov --
# A value is never an option; "-about" is offered right after a scale or rotate value.
check "" clipchain -track -
check "-about" clipchain -rotate 90 -ab
check "" clipchain -rotate 90 -about 1 -
check "" clipchain -list -ab
check "" clipchain -rotate 90 a.mov -ab
# File names: any file for inputs, movie files for -o; "-" ends the options.
check "<files >" clipchain ""
check "<files -g *.(#i)(mov|qt|mp4|m4v|m4a|m4b|3gp|mp3)(-.)>" clipchain a.mov -o ""
check "<files >" clipchain - -q
check "<files >" clipchain a.mov - --
check "-o" clipchain -o x.mov -track t a.mov -o
# Names read from standard input: none is offered on the command line, options still are.
check "" clipchain -names-from-stdin ""
check "" cliptweak -name-from-stdin -list a
check "-o" clipstack -names-from-stdin -o
check "<files -g *.(#i)(mov|qt|mp4|m4v|m4a|m4b|3gp|mp3)(-.)>" clipchain -names-from-stdin -o ""

(( failures == 0 )) && print "all completions as expected"
exit $(( failures > 0 ))
