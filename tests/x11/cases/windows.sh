# The windows as a desktop shows them: the mini window's round trip, the dictionary drop-down
# above the main window, tooltips that leave the keyboard alone and stand beside their button,
# keys typed after a click or a pop-up, places kept across restarts with a minimum size, a place
# the desktop gives kept as it is.

# Client coordinates in the main window (README) and in the mini window.
X11_MINI_BUTTON=(353 87)
X11_NORMAL_BUTTON=(17 18) # 標準 in the mini bar
X11_DROP_BUTTON=(84 168)

# The program's shown window other than W, when there is exactly one.
other_window() {
    local w found=""
    for w in $(program_windows); do
        [ "$w" = "$1" ] && continue
        [ -z "$found" ] || return 1
        found=$w
    done
    [ -n "$found" ] && echo "$found"
}

# The program's one shown window other than the main window that is not a pop-up (a menu or a
# tip, which the window manager leaves alone). A window that went meanwhile is none.
framed_other_window() {
    local w stats
    w=$(other_window "$X11_MAIN") && stats=$(xwininfo -id "$w" -stats 2>/dev/null) &&
        grep -q 'Override Redirect State: no' <<<"$stats" && grep -q IsViewable <<<"$stats" &&
        echo "$w"
}

# x11-case: mini_window_round_trip nowm openbox
case_mini_window_round_trip() {
    start_unit
    start_program
    local round mini=""
    # ミニ and back three times: six presses, each one a click the window it lands in counts;
    # the last two rounds after a restart, at the place the first one left.
    for round in 1 2 3; do
        if [ "$round" = 2 ]; then
            close_window "$X11_MAIN" || fail "the close request could not be sent"
            wait_program 20 || fail "the program did not end when its window was closed"
            start_program
            expect "the restarted main window lies on the screen with its frame" \
                within_screen "$X11_MAIN"
        fi
        click_at "$X11_MAIN" "${X11_MINI_BUTTON[@]}"
        expect "round $round: the mini window replaces the main window" one_other_shown
        mini=$(program_windows)
        wait_idle
        expect "round $round: the docked mini window lies on the screen with its frame" \
            within_screen "$mini"
        shot "mini-$round" >/dev/null
        click_at "$mini" "${X11_NORMAL_BUTTON[@]}"
        expect "round $round: a click on 標準 in the mini window brings the main window back" \
            only_shown "$X11_MAIN"
        wait_idle
    done
    program_alive || fail "the program ended during the round trips"
    grep -q "X error" "$X11_PROGRAM_LOG" && note "X errors noted: $(grep -c 'X error' "$X11_PROGRAM_LOG")"
    # Closing the mini window ends the program, as its close box does.
    click_at "$X11_MAIN" "${X11_MINI_BUTTON[@]}"
    expect "the mini window shows again" only_shown "$mini"
    wait_idle
    close_window "$mini" || fail "the close request could not be sent"
    wait_program 20 || fail "the program did not end when the mini window was closed"
    [ "$X11_STATUS" = 0 ] || fail "the program ended with status $X11_STATUS"
}

# x11-case: drop_down_above_the_main_window nowm openbox
case_drop_down_above_the_main_window() {
    start_unit
    start_program
    click_at "$X11_MAIN" "${X11_DROP_BUTTON[@]}"
    local list
    await list "the drop-down's list shows" non_tip_window
    expect "the list is stacked above the main window" is_above "$list" "$X11_MAIN"
    shot drop-down-open >/dev/null
    expect "the list is a pop-up menu the window manager leaves alone" override_redirect "$list"
    window_type "$list" | grep -q POPUP_MENU || fail "the list's type is $(window_type "$list")"
    expect "the main window keeps the keyboard" has_focus "$X11_MAIN"
    # While the pointer rests on the button its tip shows; Escape still closes the list.
    poll 5 sh -c "[ \$(xdotool search --onlyvisible --pid $X11_PROGRAM_PID | wc -l) = 3 ]" ||
        note "no tip showed over the open drop-down"
    keys Escape
    expect "Escape closes the list" only_shown "$X11_MAIN"
    # The keys typed after the pop-up closed all reach the input box.
    click_at "$X11_MAIN" 294 214
    type_text ab
    expect "both letters typed after the drop-down closed arrive" input_is ab
}

# tip_beside X Y: the one tip shown stands below the point (X, Y) of the main window and lies
# on the screen; the main window keeps the keyboard.
tip_beside() {
    local tip g m
    tip=$(other_window "$X11_MAIN") || fail "no tip shows over ($1, $2)"
    m=($(geometry "$X11_MAIN"))
    g=($(geometry "$tip"))
    has_focus "$X11_MAIN" || fail "the tip over ($1, $2) took the keyboard"
    window_type "$tip" | grep -q TOOLTIP || fail "the tip's type is $(window_type "$tip")"
    override_redirect "$tip" || fail "the window manager frames the tip"
    [ "${g[0]}" -ge $((m[0] + $1 - 40)) ] && [ "${g[0]}" -le $((m[0] + $1 + 10)) ] &&
        [ "${g[1]}" -gt $((m[1] + $2)) ] && [ "${g[1]}" -le $((m[1] + $2 + 40)) ] ||
        fail "the tip over ($1, $2) stands at ${g[0]},${g[1]}, the main window at ${m[0]},${m[1]}"
    [ $((g[0] + g[2])) -le 1280 ] && [ $((g[1] + g[3])) -le 1024 ] || fail "the tip runs off the screen"
}

# x11-case: tooltips_leave_the_keyboard nowm openbox
case_tooltips_leave_the_keyboard() {
    start_unit
    start_program
    local where
    # 例文, 辞書 ▼ and Web.
    for where in "238 168" "84 168" "575 87"; do
        move_to "$X11_MAIN" $where
        expect "a tip shows over ($where)" other_window "$X11_MAIN"
        tip_beside $where
        shot "tip-${where// /-}" >/dev/null
        move_to "$X11_MAIN" 600 500
        expect "the tip over ($where) goes" only_shown "$X11_MAIN"
    done
    # Letters typed while a tip shows reach the input box.
    click_at "$X11_MAIN" 294 214
    move_to "$X11_MAIN" 238 168
    expect "the tip shows again" other_window "$X11_MAIN"
    type_text ab
    keys End shift+Home ctrl+c
    # The copy reaches the clipboard after the key is handled: read it until it does.
    poll "$X11_DEADLINE" clipboard_is ab ||
        fail "the letters typed under a tip reached \"$(clipboard_text)\""
}

# x11-case: keys_after_a_click_or_a_box nowm openbox
case_keys_after_a_click_or_a_box() {
    start_unit
    start_program
    click_at "$X11_MAIN" 600 400
    type_text take
    expect "all four letters typed after a click in the text pane arrive" input_is take
    # The about box (その他 → バージョン情報) takes the keyboard and gives it back when it closes.
    keys alt+o a
    # The menu's pop-up shows first: the box is the other window the window manager frames.
    local box
    await box "the about box shows" framed_other_window
    expect "the about box ($box) has the keyboard" has_focus "$box"
    keys Escape
    expect "Escape closes the about box" only_shown "$X11_MAIN"
    expect "the main window has the keyboard again" has_focus "$X11_MAIN"
    keys End shift+Home
    type_text ab
    keys End shift+Home ctrl+c
    poll "$X11_DEADLINE" clipboard_is ab ||
        fail "the letters typed after the box closed reached \"$(clipboard_text)\""
}

# x11-case: restarts_keep_the_place nowm openbox
case_restarts_keep_the_place() {
    start_unit
    start_program
    local first run now
    first=$(geometry "$X11_MAIN")
    for run in 1 2 3; do
        close_window "$X11_MAIN" || fail "the close request could not be sent"
        wait_program 20 || fail "run $run: the program did not end"
        start_program
        now=$(geometry "$X11_MAIN")
        [ "$now" = "$first" ] || fail "restart $run: the main window moved from $first to $now"
    done
    xprop -id "$X11_MAIN" WM_NORMAL_HINTS | grep -q "minimum size: 520 by 400" ||
        fail "the size hints hold no minimum size: $(xprop -id "$X11_MAIN" WM_NORMAL_HINTS)"
}

# A window manager's move and resize of a window is taken as it is: the program asks for no
# placement of its own back. A window manager reports a change in steps (openbox restoring a
# maximised box moves it, then sizes it); a step sent back as the program's own request would be
# carried out after the change ended, and undo it.
# x11-case: a_place_the_desktop_gives_is_kept nowm
case_a_place_the_desktop_gives_is_kept() {
    start_unit
    start_program
    wait_idle
    local g=($(geometry "$X11_MAIN")) asked
    local x=$((g[0] + 30)) y=$((g[1] + 20)) w=$((g[2] + 60)) h=$((g[3] + 40))
    asked=$(wm_play "$X11_MAIN" place "$x" "$y" "$w" "$h") || fail "the window could not be placed"
    [ -z "$asked" ] || fail "the program placed its window again after the desktop placed it: $asked"
    wait_idle
    expect "the window stays where the desktop placed it ($(geometry "$X11_MAIN"))" \
        same_place "$X11_MAIN" "$x $y $w $h"
    # The program took the new size in: shrunk below its minimum size, it asks for that size.
    asked=$(wm_play "$X11_MAIN" place "$x" "$y" 300 200) || fail "the window could not be placed"
    grep -qx "place $x $y 520 400" <<<"$asked" ||
        fail "the program did not hold its minimum size: asked ${asked:-nothing}"
}

# A window manager may tell a window its new place (a synthetic ConfigureNotify) before it makes
# the change; the X server's own report of the change then holds the size already told. The
# program lays itself out for the size the window finally has: the text pane's scroll bar at the
# window's new right edge.
# x11-case: a_size_told_before_it_is_made_is_taken nowm
case_a_size_told_before_it_is_made_is_taken() {
    start_unit
    start_program
    wait_idle
    local g=($(geometry "$X11_MAIN")) edge asked
    edge=$(region_sum "$X11_MAIN" $((g[2] - 24)) 300 24 100)
    [ -n "$edge" ] || fail "the window's pixels could not be read"
    asked=$(wm_play "$X11_MAIN" place "${g[0]}" "${g[1]}" $((g[2] + 100)) $((g[3] + 40)) 300) ||
        fail "the window could not be placed"
    wait_idle
    expect "the window's right edge is drawn at its new size" \
        same_sum "$edge" "$X11_MAIN" $((g[2] + 100 - 24)) 300 24 100
}

# same_sum SUM W X Y WIDTH HEIGHT: that part of W draws what region_sum gave SUM.
same_sum() { [ "$(region_sum "$2" "$3" "$4" "$5" "$6")" = "$1" ]; }

# same_place W "X Y WIDTH HEIGHT": W's client area is there.
same_place() { [ "$(geometry "$1")" = "$2" ]; }
