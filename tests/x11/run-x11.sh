#!/usr/bin/env bash
# Runs one case of the real-desktop suite: the program on the sdl back-end in a private X server.
#
#   tests/x11/run-x11.sh BIN_DIR BUILD_DIR MODE CASE
#
# BIN_DIR holds the built programs (vardelin, vardelin-unit), BUILD_DIR the build whose demo unit
# (BUILD_DIR/demo-unit/path, made by scripts/demo-unit) is served; MODE is `nowm` (no window
# manager) or `openbox`; CASE names a function `case_CASE` of a file in tests/x11/cases/.
# Exit status: 0 passed, 1 failed (the reason on stderr; a screenshot, the window tree and the
# logs in BUILD_DIR/x11/MODE-CASE/), 77 skipped (a tool is missing), 2 a wrong call.
set -uo pipefail
if [ $# -ne 4 ]; then
    sed -n '2,/^set -uo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
X11_SOURCE=$(cd "$(dirname "$0")" && pwd)
X11_BIN=$(cd "$1" && pwd)
X11_BUILD=$(cd "$2" && pwd)
X11_MODE=$3
X11_CASE=$4

tools=(Xvfb xdpyinfo xdotool xwininfo xprop xclip)
[ "$X11_MODE" = openbox ] && tools+=(openbox)
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (scripts/setup installs it)"
        exit 77
    fi
done

. "$X11_SOURCE/lib.sh"
# A sanitizer build of the program (BIN_DIR build-sanitize/bin) reports no leak of SDL's libdbus.
export LSAN_OPTIONS="suppressions=$X11_SOURCE/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Only the file that registers the case is read, so that each file's own helpers stay its own.
case_file=$(grep -l -E "^# x11-case: $X11_CASE( |\$)" "$X11_SOURCE"/cases/*.sh | head -n 1)
[ -n "$case_file" ] && . "$case_file"
declare -F "case_$X11_CASE" >/dev/null || { echo "run-x11.sh: no case named $X11_CASE" >&2; exit 2; }

X11_IMAGE=$(cat "$X11_BUILD/demo-unit/path" 2>/dev/null)
[ -d "$X11_IMAGE" ] || fail "no demo unit in $X11_BUILD/demo-unit (run scripts/demo-unit)"
X11_ARTIFACTS="$X11_BUILD/x11/$X11_MODE-$X11_CASE"
rm -rf "$X11_ARTIFACTS"
mkdir -p "$X11_ARTIFACTS"
X11_WORK=$(mktemp -d /tmp/vardelin-x11-XXXXXX)
X11_PROGRAM_PID="" X11_UNIT_PID="" X11_WM_PID="" X11_XVFB_PID=""

cleanup() {
    stop_program
    local pid
    for pid in $X11_UNIT_PID $X11_WM_PID $X11_XVFB_PID; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    cp "$X11_WORK"/*.log "$X11_ARTIFACTS/" 2>/dev/null
    rm -rf "$X11_WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_x "$X11_MODE"
note "$X11_MODE: $X11_CASE on $DISPLAY"
"case_$X11_CASE" "$X11_MODE"
note "passed"
