# bash completion for clipchain, clipstack and cliptweak (one program; the name picks the function)

_clipchain_options() {
  # Every option the function $1 accepts: options may stand anywhere before "-", whole-run ones
  # included (per-file ones before the first file name apply to every file).
  _clipchain_all="--help -h --version -q -self-contained -no-fast-start -no-compress-header -mp4 \
-o -names-from-stdin -name-from-stdin - -noresolve -use-settings -no-convert-tags -list -nolist \
-chaplist -nochaplist -track -notrack -chapter -nochapter -trimToShortestTrack -rate -sscale \
-vscale -hscale -rotate -vtranslate -htranslate -resetmatrix -msscale -mvscale -mhscale -mrotate \
-resetmmatrix"
  case $1 in
    clipstack) _clipchain_all+=" -scale -noscale" ;;
    cliptweak) _clipchain_all+=" -save-in-place" ;;
    *) _clipchain_all+=" -unique-tracks -force-same-tracks" ;;
  esac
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
  local i=1 word values=0 options_active=1 names_from_stdin=0 previous=""
  _clipchain_options "$name"

  # Walk the words before the cursor as the program parses them: values are never options, and
  # "-" ends the options.
  while ((i < COMP_CWORD)); do
    word=${COMP_WORDS[i]}
    if ((values > 0)); then
      ((values--))
    elif ((options_active)) && [[ $word == - ]]; then
      options_active=0
    elif ((options_active)) && [[ $word == -* ]]; then
      values=$(_clipchain_values "$word")
      case $word in -names-from-stdin | -name-from-stdin) names_from_stdin=1 ;; esac
      previous=$word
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
    local candidates="$_clipchain_all"
    case $previous in
      -sscale | -vscale | -hscale | -rotate | -msscale | -mvscale | -mhscale | -mrotate)
        # Straight after a scale or rotate value the centre point may follow.
        [[ ${COMP_WORDS[COMP_CWORD - 2]} == "$previous" ]] && candidates+=" -about" ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$candidates" -- "$cur")
    return 0
  fi
  # Once the names come from standard input, names on the command line are ignored.
  if ((names_from_stdin)); then
    COMPREPLY=()
    return 0
  fi
  _clipchain_files "$cur" ""
  return 0
}

complete -F _clipchain clipchain clipstack cliptweak
