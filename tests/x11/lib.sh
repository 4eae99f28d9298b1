# The real-desktop harness's helpers, sourced by run-x11.sh and by every case file.
#
# A case runs in a world of its own: a private X server (Xvfb, 1280x1024), openbox or no window
# manager, the unit emulator serving the demo unit on a socket folder of its own, and `vardelin`
# on the sdl back-end with its own home and settings folder. Everything is read from outside, as
# a user's desktop would show it: the X window tree and stacking order, the focus window, window
# properties, the clipboard of another client, the screen's pixels, the program's process.
#
# Every wait polls with a deadline (`poll`, `expect`); nothing sleeps a fixed time to let the
# program catch up. A failed check calls `fail`, which names the check and leaves a screenshot
# and the program's log in the case's folder ($X11_ARTIFACTS).

X11_DEADLINE=${X11_DEADLINE:-10}

note() { echo "x11: $*"; }

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ] && [ -n "${X11_ARTIFACTS:-}" ]; then
        "$X11_BIN/x11-pixels" png "$X11_ARTIFACTS/failure.png" 2>/dev/null &&
            echo "screen at the failure: $X11_ARTIFACTS/failure.png" >&2
        {
            xwininfo -root -children
            echo "keyboard focus: $(xdotool getwindowfocus -f 2>&1)"
        } > "$X11_ARTIFACTS/failure-tree.txt" 2>&1 || true
    fi
    if [ -n "${X11_PROGRAM_LOG:-}" ] && [ -s "$X11_PROGRAM_LOG" ]; then
        echo "--- the program's output:" >&2
        tail -n 40 "$X11_PROGRAM_LOG" >&2
    fi
    exit 1
}

# The clock in microseconds, read without starting a process (bash's own clock; every
# character that is not a digit, the locale's decimal mark, is dropped).
now_us() { X11_NOW=${EPOCHREALTIME//[!0-9]/}; }

# A pipe nobody writes to: `read -t` on it waits without starting a process. Polls wait this way
# between their tries, since `sleep` and `date` in every pass of every poll cost more CPU time
# than the program under test.
exec {X11_NAP_FD}<> <(:)
nap() { read -r -t "$1" -u "$X11_NAP_FD" _ || :; }

# poll SECONDS COMMAND...: runs COMMAND every 100 ms until it succeeds (status 0) or SECONDS pass.
poll() {
    local seconds=$1 end
    shift
    now_us
    end=$((X11_NOW + seconds * 1000000))
    while :; do
        "$@" >/dev/null 2>&1 && return 0
        now_us
        [ "$X11_NOW" -ge "$end" ] && return 1
        nap 0.1
    done
}

# expect "WHAT" COMMAND...: COMMAND succeeds within the deadline, else the case fails with WHAT.
expect() {
    local what=$1
    shift
    poll "$X11_DEADLINE" "$@" || fail "$what"
}

# await VAR "WHAT" COMMAND...: like expect, and keeps what COMMAND printed when it succeeded in
# VAR (a window found once and read again could have gone, or been another one, in between).
await() {
    local -n await_out=$1
    local what=$2 end
    shift 2
    now_us
    end=$((X11_NOW + X11_DEADLINE * 1000000))
    while :; do
        await_out=$("$@" 2>/dev/null) && [ -n "$await_out" ] && return 0
        now_us
        [ "$X11_NOW" -ge "$end" ] && fail "$what"
        nap 0.1
    done
}

# ---- the X server and the window manager -----------------------------------------------------

start_x() {
    local mode=$1 fifo="$X11_WORK/displayfd"
    : > "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$fifo" \
        > "$X11_WORK/xvfb.log" 2>&1 &
    X11_XVFB_PID=$!
    poll 20 test -s "$fifo" || fail "Xvfb did not start (see $X11_WORK/xvfb.log)"
    export DISPLAY=":$(head -n 1 "$fifo")"
    poll 20 xdpyinfo || fail "the X server $DISPLAY does not answer"
    case "$mode" in
    nowm) ;;
    openbox)
        openbox --sm-disable --config-file "$X11_SOURCE/rc.xml" > "$X11_WORK/openbox.log" 2>&1 &
        X11_WM_PID=$!
        # openbox is ready once it names itself as the supporting window manager.
        poll 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
            fail "openbox did not start (see $X11_WORK/openbox.log)"
        ;;
    *) fail "unknown mode $mode (nowm or openbox)" ;;
    esac
}

# ---- the unit and the program ----------------------------------------------------------------

# start_unit [OPTION...]: serves the demo unit with its SD card; options go to vardelin-unit.
# Each exchange is logged (see "the unit's own record" below).
start_unit() {
    "$X11_BIN/vardelin-unit" --root "$X11_IMAGE" --sd "$X11_IMAGE/mnt/extsd" \
        --socket-dir "$X11_WORK/unit" --session-lapse-ms 0 --verbose "$@" > "$X11_WORK/unit.log" 2>&1 &
    X11_UNIT_PID=$!
    poll 20 grep -q serving "$X11_WORK/unit.log" || fail "vardelin-unit did not start"
    export VARDELIN_UNIT_DIR="$X11_WORK/unit"
}

# The program's home: its settings folder and its working folder, kept between starts of one case.
X11_HOME_DIR() { echo "$X11_WORK/home"; }

# start_program [ARG...]: starts vardelin on the sdl back-end and waits until its main window is
# shown, the program has settled (connected, drawn, idle) and one of its windows has the
# keyboard (a window manager gives it after mapping the window, in a process of its own).
start_program() {
    local home
    home=$(X11_HOME_DIR)
    mkdir -p "$home/.config"
    X11_PROGRAM_LOG="$X11_WORK/program.log"
    X11_UNIT_FROM=$(unit_log_size 2>/dev/null || echo 0)
    (
        cd "$home" &&
            exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" LANG=C.UTF-8 \
                VARDELIN_BACKEND=sdl \
                "$X11_BIN/vardelin" "$@"
    ) >> "$X11_PROGRAM_LOG" 2>&1 &
    X11_PROGRAM_PID=$!
    poll 30 main_window || fail "the main window did not show"
    X11_MAIN=$(main_window)
    wait_idle
    expect "no window of the program has the keyboard after its start" program_has_focus
}

# The program's settings file (VARDELIN.dat in its settings folder).
settings_file() { echo "$(X11_HOME_DIR)/.config/vardelin/VARDELIN.dat"; }

# put_u32 FILE OFFSET VALUE: writes VALUE there as 4 little-endian bytes.
put_u32() {
    local v=$3
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) \
        $((v >> 16 & 255)) $((v >> 24 & 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# reseal FILE: the settings file's sum at its end made right again (every byte from offset 4 to
# the sum's).
reseal() {
    local size sum
    size=$(stat -c %s "$1")
    sum=$(od -An -v -tu1 -j4 -N$((size - 8)) "$1" |
        awk '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%d", s % 4294967296 }')
    put_u32 "$1" $((size - 4)) "$sum"
}

# start_on_take: the unit and the program started, "take" searched, and GCIDE's long entry
# "Take \Take\, v. t." (the list's second row) opened; the list pane has the keyboard.
start_on_take() {
    start_unit
    start_program
    type_text take
    wait_idle
    click_at "$X11_MAIN" 100 251
    wait_idle
}

program_alive() { kill -0 "$X11_PROGRAM_PID" 2>/dev/null; }
program_gone() { ! program_alive; }

# wait_program SECONDS: waits for the program to end; its exit status is left in X11_STATUS.
wait_program() {
    poll "$1" program_gone || return 1
    wait "$X11_PROGRAM_PID"
    X11_STATUS=$?
    X11_PROGRAM_PID=""
    return 0
}

# program_ticks: the process's CPU time so far, in clock ticks (user + system), left in
# X11_TICKS (read by bash itself: wait_idle reads it every half second).
program_ticks() {
    local stat
    read -r -a stat < "/proc/$X11_PROGRAM_PID/stat" 2>/dev/null || return 1
    X11_TICKS=$((stat[13] + stat[14]))
}

# unit_io: the bytes the unit has written so far (its replies and its log), left in X11_UNIT_IO
# (0 when no unit runs).
unit_io() {
    X11_UNIT_IO=0
    [ -n "${X11_UNIT_PID:-}" ] || return 0
    local key value
    while read -r key value; do
        [ "$key" = "wchar:" ] && X11_UNIT_IO=$value && return 0
    done 2>/dev/null < "/proc/$X11_UNIT_PID/io"
    return 0
}

# wait_idle: the program waits for input: over half a second it used at most 4 clock ticks
# (8 % of a core) and the unit answered nothing, within twice the deadline. The sdl back-end
# polls the desktop's events every 10 ms, which alone took 1.5 to 2 ticks a half second on a
# loaded machine (at 2, the old limit, cases failed at random there); a program that keeps
# working or spins takes tens, and fails the case. A program that waits for the unit's reply
# takes no CPU time, but the unit works, writes and logs the exchange: on a loaded machine a
# search or a connect could still be under way when the program looked idle.
wait_idle() {
    local end last last_io
    end=$((EPOCHSECONDS + X11_DEADLINE * 2))
    program_ticks || fail "the program ended"
    unit_io
    last=$X11_TICKS last_io=$X11_UNIT_IO
    while [ "$EPOCHSECONDS" -lt "$end" ]; do
        nap 0.5
        program_ticks || fail "the program ended"
        unit_io
        [ $((X11_TICKS - last)) -le 4 ] && [ "$X11_UNIT_IO" = "$last_io" ] && return 0
        last=$X11_TICKS last_io=$X11_UNIT_IO
    done
    fail "the program does not settle (it keeps using the CPU or the unit)"
}

# close_window W: asks W to close as a window manager's close button does (WM_DELETE_WINDOW).
close_window() { "$X11_BIN/x11-wm-close" "$1"; }

# window_state W add|remove STATE...: asks the window manager to change W's state as its buttons
# do (_NET_WM_STATE; STATE as MAXIMIZED_VERT, MAXIMIZED_HORZ).
window_state() { "$X11_BIN/x11-wm-state" "$@"; }

# wm_play W place X Y WIDTH HEIGHT | W minimise DELAY: does that to W as a window manager does
# (only where none runs) and prints what the program asked for W in the next 1.5 s, a line each:
# "place X Y WIDTH HEIGHT", "map".
wm_play() { "$X11_BIN/x11-wm-play" "$@"; }

stop_program() {
    [ -n "${X11_PROGRAM_PID:-}" ] || return 0
    kill -TERM "$X11_PROGRAM_PID" 2>/dev/null
    poll 5 program_gone || kill -KILL "$X11_PROGRAM_PID" 2>/dev/null
    wait "$X11_PROGRAM_PID" 2>/dev/null
    X11_PROGRAM_PID=""
}

# ---- windows ---------------------------------------------------------------------------------

# The program's shown top-level windows (client windows, as decimal IDs).
program_windows() { xdotool search --onlyvisible --pid "$X11_PROGRAM_PID" 2>/dev/null; }

# The main window: the shown window of the program named "VARDELIN" that is not a box (the
# program's message boxes bear the same title; a refused connect's box can be up at the start,
# and the order the windows are listed in follows their stacking).
main_window() {
    local w
    for w in $(program_windows); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = VARDELIN ] || continue
        window_type "$w" | grep -q _NET_WM_WINDOW_TYPE_DIALOG && continue
        echo "$w"
        return 0
    done
    return 1
}

# frame_of W: the child of the root that holds W (W itself without a window manager).
frame_of() {
    local w=$1 parent
    while :; do
        parent=$(xwininfo -id "$w" -tree 2>/dev/null | awk '/Parent window id:/ {print $4}')
        [ -n "$parent" ] || return 1
        if xwininfo -id "$parent" 2>/dev/null | grep -q '(the root window)'; then
            printf '%d\n' "$w"
            return 0
        fi
        w=$parent
    done
}

# The root's children from bottom to top (decimal IDs), as the X server stacks them.
stacking() {
    xwininfo -root -children | awk '/^ +0x/ {print $1}' | while read -r id; do printf '%d\n' "$id"; done |
        tac
}

# is_above A B: window A (with its frame) is stacked above window B (with its frame).
is_above() {
    local fa fb
    fa=$(frame_of "$1") && fb=$(frame_of "$2") || return 1
    stacking | awk -v a="$fa" -v b="$fb" '$1 == a {pa = NR} $1 == b {pb = NR} END {exit !(pa && pb && pa > pb)}'
}

# The window that has the keyboard focus (decimal ID), or nothing when the focus is None.
focus_window() { xdotool getwindowfocus -f 2>/dev/null; }

# has_focus W: the focus is on W or inside it.
has_focus() {
    local f
    f=$(focus_window) || return 1
    [ "$f" = "$1" ] || xwininfo -id "$1" -tree 2>/dev/null | grep -qi "$(printf '0x%x' "$f") "
}

# program_has_focus: the focus is on one of the program's shown windows.
program_has_focus() {
    local w
    for w in $(program_windows); do
        has_focus "$w" && return 0
    done
    return 1
}

# geometry W: "X Y WIDTH HEIGHT" of W's client area on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# window_type W: W's _NET_WM_WINDOW_TYPE atoms.
window_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed 's/.*= //'; }

# override_redirect W: W is an override-redirect window (the window manager leaves it alone).
override_redirect() { xwininfo -id "$1" -wm 2>/dev/null | grep -q 'Override redirect: yes' ||
    xwininfo -id "$1" -all 2>/dev/null | grep -q 'Override Redirect State: yes'; }

# non_tip_window: the program's shown window that is neither the main window nor a tip (the
# drop-down's list or a box; a button's tip may show beside it); prints it.
non_tip_window() {
    local w
    for w in $(program_windows); do
        [ "$w" = "$X11_MAIN" ] && continue
        window_type "$w" | grep -q TOOLTIP && continue
        echo "$w"
        return 0
    done
    return 1
}

# shown_dialog: a shown window of the program that the window manager takes for a dialog (a box);
# prints it.
shown_dialog() {
    local w
    for w in $(program_windows); do
        window_type "$w" | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$w" && return 0
    done
    return 1
}

# one_other_shown: one window of the program is shown, and it is not the main window; prints it.
one_other_shown() {
    local w
    w=$(program_windows)
    [ -n "$w" ] && [ "$w" != "$X11_MAIN" ] && [ "$(echo "$w" | wc -l)" = 1 ] && echo "$w"
}

# titled TITLE: a shown window of the program titled exactly TITLE; prints it.
titled() {
    local w
    for w in $(program_windows); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
    done
    return 1
}

# only_shown W: W is the one window of the program that is shown.
only_shown() { [ "$(program_windows)" = "$1" ]; }

# within_screen W: W with its frame lies on the 1280 x 1024 screen.
within_screen() {
    local g f
    f=$(frame_of "$1") || return 1
    g=($(geometry "$f"))
    [ "${g[0]}" -ge 0 ] && [ "${g[1]}" -ge 0 ] && [ $((g[0] + g[2])) -le 1280 ] &&
        [ $((g[1] + g[3])) -le 1024 ]
}

# ---- input -----------------------------------------------------------------------------------

# click_at W X Y [BUTTON]: moves the pointer to (X, Y) of W's client area and clicks.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}

double_click_at() {
    xdotool mousemove --window "$1" "$2" "$3" click --repeat 2 --delay 80 1
}

move_to() { xdotool mousemove --window "$1" "$2" "$3"; }

# keys KEY...: X key names (Return, ctrl+v, F6) to whatever has the focus.
keys() { xdotool key --delay 30 "$@"; }

# type_text TEXT: types TEXT to whatever has the focus.
type_text() { xdotool type --delay 40 "$1"; }

# ---- reading the screen ----------------------------------------------------------------------

# shot NAME: a PNG of the whole screen in the case's folder; prints its path.
shot() {
    local file="$X11_ARTIFACTS/$1.png"
    "$X11_BIN/x11-pixels" png "$file" && echo "$file"
}

# region_sum W X Y WIDTH HEIGHT: a checksum of the pixels of that part of W's client area, to
# tell whether two states draw the same.
region_sum() {
    local g x y
    g=($(geometry "$1"))
    x=$((g[0] + $2))
    y=$((g[1] + $3))
    "$X11_BIN/x11-pixels" sum "$x" "$y" "$4" "$5" 2>/dev/null
}

# region_differs SUM W X Y WIDTH HEIGHT: that part of W no longer draws what region_sum gave SUM.
region_differs() {
    local sum=$1
    shift
    [ "$(region_sum "$@")" != "$sum" ]
}

# region_is SUM W X Y WIDTH HEIGHT: that part of W draws what region_sum gave SUM.
region_is() { [ "$(region_sum "${@:2}")" = "$1" ]; }

# ink W X Y WIDTH HEIGHT: how many pixels of that part of W's client area are not its most
# common colour (text drawn there gives hundreds).
ink() {
    local g x y
    g=($(geometry "$1"))
    x=$((g[0] + $2))
    y=$((g[1] + $3))
    "$X11_BIN/x11-pixels" ink "$x" "$y" "$4" "$5" 2>/dev/null
}

# The text on the CLIPBOARD selection, as another client reads it.
clipboard_text() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }

# clipboard_is TEXT: the clipboard holds TEXT (poll it: a copy arrives after its key is handled).
clipboard_is() { [ "$(clipboard_text)" = "$1" ]; }

# input_text: the text of the main window's input box, selected from the keyboard, copied by the
# program to the desktop's clipboard and read there as another client reads it.
input_text() {
    click_at "$X11_MAIN" 294 214
    keys End shift+Home ctrl+c
    clipboard_text
}

# input_is TEXT: the input box holds TEXT.
input_is() { [ "$(input_text)" = "$1" ]; }

# ---- the unit's own record -------------------------------------------------------------------
# start_unit runs the unit with --verbose: each exchange is one line of unit.log,
# "vardelin-unit[edictN] #SEQ OP len=LEN -> STATUS/RESULT" (OP in hexadecimal). Session
# commands: 43 the claim, 42 the connect, 41 the release.

# unit_log_size: the length of the unit's log so far (an offset for the checks below).
unit_log_size() { stat -c %s "$X11_WORK/unit.log"; }

# unit_connect_since OFFSET: the unit accepted a connect (42 answered 0/0) after OFFSET.
unit_connect_since() { tail -c +$(($1 + 1)) "$X11_WORK/unit.log" | grep -q '\] #[0-9]* 42 len=[0-9]* -> 0/0$'; }

# unit_release_since OFFSET: the unit saw the release (41) after OFFSET.
unit_release_since() { tail -c +$(($1 + 1)) "$X11_WORK/unit.log" | grep -q '\] #[0-9]* 41 len='; }

# connected: the unit accepted the connect of the program started last.
connected() { unit_connect_since "${X11_UNIT_FROM:-0}"; }

# unit_free_after OFFSET: the unit, released after OFFSET, takes a new program: one started
# now connects (the unit accepts its connect, which it refuses while another program holds it).
unit_free_after() {
    unit_release_since "$1" || fail "the unit saw no release"
    start_program
    expect "the unit accepts the next program's connect" connected
}
