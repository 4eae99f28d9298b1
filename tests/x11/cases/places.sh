# Where the windows stand and how large they may be, as the desktop keeps them: the main window's
# place kept through the mini window (closed there or left with 標準), and a pop-up box that keeps
# its minimum size when the desktop resizes it.

X11_MINI_AT=(353 87)   # ミニ in the main bar
X11_NORMAL_AT=(17 18)  # 標準 in the mini bar

# The main placement's normal rectangle in the settings file (offset 84 + 28: left, top, right,
# bottom).
saved_rect() { od -An -td4 -j112 -N16 "$(settings_file)" | awk '{print $1, $2, $3, $4}'; }

# rect_of "X Y WIDTH HEIGHT": the same place as "LEFT TOP RIGHT BOTTOM".
rect_of() {
    local g=($1)
    echo "${g[0]} ${g[1]} $((g[0] + g[2])) $((g[1] + g[3]))"
}

# at W "X Y WIDTH HEIGHT": W's client area is there.
at() { [ "$(geometry "$1")" = "$2" ]; }

# to_mini: ミニ; the mini window, once it replaced the main window, in X11_MINI.
to_mini() {
    click_at "$X11_MAIN" "${X11_MINI_AT[@]}"
    await X11_MINI "the mini window replaces the main window" one_other_shown
    wait_idle
}

# close_and_restart W: closes the program through its window W, starts it again.
close_and_restart() {
    close_window "$1" || fail "the close request could not be sent"
    wait_program 20 || fail "the program did not end when its window was closed"
    [ "$X11_STATUS" = 0 ] || fail "the program ended with status $X11_STATUS"
    start_program
}

# x11-case: the_main_place_is_kept_through_the_mini_window nowm openbox
case_the_main_place_is_kept_through_the_mini_window() {
    start_unit
    start_program
    local first
    first=$(geometry "$X11_MAIN")
    # ミニ, then 標準: the main window comes back where it stood, not where it waited docked.
    to_mini
    click_at "$X11_MINI" "${X11_NORMAL_AT[@]}"
    expect "標準 brings the main window back" only_shown "$X11_MAIN"
    wait_idle
    expect "back from the mini window, the main window stands at $first ($(geometry "$X11_MAIN"))" \
        at "$X11_MAIN" "$first"
    # ミニ, then the mini window's close box ends the program: the next start shows the main
    # window where the user last saw it.
    to_mini
    close_and_restart "$X11_MINI"
    [ "$(saved_rect)" = "$(rect_of "$first")" ] ||
        fail "the close in the mini window saved the main place $(saved_rect), not $(rect_of "$first")"
    expect "restarted, the main window stands at $first ($(geometry "$X11_MAIN"))" \
        at "$X11_MAIN" "$first"
}

# x11-case: a_popup_box_keeps_its_minimum_size nowm openbox
case_a_popup_box_keeps_its_minimum_size() {
    start_unit
    start_program
    local box hints
    # その他 → 著作権表示(本体): a pop-up text box, which the user may resize.
    keys alt+o
    wait_idle
    keys c
    await box "the notice box did not show" shown_dialog
    wait_idle
    hints=$(xprop -id "$box" WM_NORMAL_HINTS)
    grep -q "program specified minimum size: 400 by 200" <<<"$hints" ||
        fail "the box's size hints hold no minimum of 400 by 200: $hints"
    # Shrunk by the desktop, it stays at least 400 x 200, and the program draws it at the size
    # the desktop shows.
    local g=($(geometry "$box"))
    if [ "$X11_MODE" = openbox ]; then
        xdotool windowsize "$box" 145 150
    else
        wm_play "$box" place "${g[0]}" "${g[1]}" 145 150 >/dev/null ||
            fail "the box could not be placed"
    fi
    wait_idle
    g=($(geometry "$box"))
    [ "${g[2]}" -ge 400 ] && [ "${g[3]}" -ge 200 ] || fail "the box was shrunk to ${g[2]} x ${g[3]}"
    keys Escape
    expect "Escape closed the box" sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable"
}
