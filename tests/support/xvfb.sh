# Sourced: a virtual X server of the script's own.
#   start_xvfb WIDTHxHEIGHTxDEPTH FOLDER   starts Xvfb, sets `xvfb` to its pid and exports
#                                          DISPLAY; FOLDER keeps its display number and log.
# Xvfb chooses a free display number itself and reports it (-displayfd) once it accepts
# clients: taking a number is the server's own atomic step, so runs started at the same moment
# (ctest -j) never share or fight over a display, and no lock between them is needed. On
# failure it prints why and returns 1; the caller stops the server (kill "$xvfb") on its way out.
start_xvfb() {
  local screen=$1 dir=$2
  # xdotool matches window names (UTF-8, and Cyrillic here) by regular expressions in the
  # character set of LC_CTYPE: in the C locale of a bare environment no such name matches.
  # Only the character set: the language (LANG, LC_MESSAGES) stays the test's.
  if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then export LC_CTYPE=C.UTF-8; fi
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  # The number comes with a line end.
  for _ in $(seq 400); do
    [ "$(wc -l <"$dir/display")" -ge 1 ] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
      echo "FAILED: Xvfb did not start: $(cat "$dir/xvfb.log")"
      return 1
    fi
    sleep 0.025
  done
  if [ "$(wc -l <"$dir/display")" -lt 1 ]; then
    echo "FAILED: Xvfb named no display within 10 s: $(cat "$dir/xvfb.log")"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$dir/display")"
}
