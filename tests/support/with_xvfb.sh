#!/usr/bin/env bash
# Runs a command under a virtual X server of its own (tests/support/xvfb.sh) and stops the
# server afterwards:
#   with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGS...]
# The exit status is the command's; 77 (skipped) without Xvfb, or 1 under CI=true
# (tests/support/require.sh).
set -u
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/require.sh"
source "$here/xvfb.sh"
require Xvfb
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/qbx_xvfb_XXXXXX") || exit 1
xvfb=
trap '[ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }; rm -rf "$dir"' EXIT
start_xvfb "$screen" "$dir" || exit 1
status=0
"$@" || status=$?
exit "$status"
