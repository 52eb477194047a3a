# bash completion for clipchain, clipstack and cliptweak (one program; the name picks the function)

_clipchain_options() {
  # Whole-run options of the function $1, then the per-file options all functions share.
  local whole="-q -self-contained -no-fast-start -no-compress-header -mp4 -o -"
  case $1 in
    clipstack) whole+=" -scale -noscale -names-from-stdin" ;;
    cliptweak) whole+=" -name-from-stdin" ;;
    *) whole+=" -unique-tracks -force-same-tracks -names-from-stdin" ;;
  esac
  _clipchain_whole=$whole
  _clipchain_per_file="-noresolve -use-settings -no-convert-tags -list -nolist -chaplist \
-nochaplist -track -notrack -chapter -nochapter -trimToShortestTrack -rate -sscale -vscale \
-hscale -rotate -vtranslate -htranslate -resetmatrix -msscale -mvscale -mhscale -mrotate \
-resetmmatrix"
  [[ $1 == cliptweak ]] && _clipchain_per_file+=" -save-in-place"
}

# How many value arguments the option $1 takes (an -about tail is counted separately).
_clipchain_values() {
  case $1 in
    -o | -track | -notrack | -chapter | -nochapter | -rate | -vtranslate | -htranslate | \
      -sscale | -vscale | -hscale | -rotate | -msscale | -mvscale | -mhscale | -mrotate) echo 1 ;;
    -about) echo 2 ;;
    *) echo 0 ;;
  esac
}

# File names; with $2 set, only folders and movie files.
_clipchain_files() {
  local cur=$1 movies=$2 name names
  compopt -o filenames 2>/dev/null
  mapfile -t names < <(compgen -f -- "$cur")
  COMPREPLY=()
  for name in "${names[@]}"; do
    if [[ -z $movies || -d $name ]] ||
      [[ ${name,,} == *.@(mov|qt|mp4|m4v|m4a|m4b|3gp|mp3) ]]; then
      COMPREPLY+=("$name")
    fi
  done
}

_clipchain() {
  local cur=${COMP_WORDS[COMP_CWORD]} name=${COMP_WORDS[0]##*/}
  local i=1 word values=0 options_active=1 file_seen=0 previous=""
  _clipchain_options "$name"

  # Walk the words before the cursor as the program parses them: values are never options,
  # "-" ends the options, and the first file name switches to per-file options.
  while ((i < COMP_CWORD)); do
    word=${COMP_WORDS[i]}
    if ((values > 0)); then
      ((values--))
    elif ((options_active)) && [[ $word == - ]]; then
      options_active=0
    elif ((options_active)) && [[ $word == -* ]]; then
      values=$(_clipchain_values "$word")
      previous=$word
    else
      file_seen=1
    fi
    ((i++))
  done

  if ((values > 0)); then
    case $previous in
      -o) _clipchain_files "$cur" movies ;;
      *) COMPREPLY=() ;;  # a name, a number or a point: nothing to offer
    esac
    return 0
  fi
  if ((options_active)) && [[ $cur == -* ]]; then
    local candidates="$_clipchain_per_file"
    case $previous in
      -sscale | -vscale | -hscale | -rotate | -msscale | -mvscale | -mhscale | -mrotate)
        # Straight after a scale or rotate value the centre point may follow.
        [[ ${COMP_WORDS[COMP_CWORD - 2]} == "$previous" ]] && candidates+=" -about" ;;
    esac
    if ((file_seen)); then
      candidates+=" -o"
    else
      candidates="$_clipchain_whole $candidates"
    fi
    mapfile -t COMPREPLY < <(compgen -W "$candidates" -- "$cur")
    return 0
  fi
  _clipchain_files "$cur" ""
  return 0
}

complete -F _clipchain clipchain clipstack cliptweak
