# Where the windows stand and how large they may be, as the desktop keeps them: the main window's
# place kept through the mini window (closed there or left with 標準), a window maximised by the
# window manager saved and restarted maximised with its normal place kept, a settings file's
# maximised placement shown maximised, a saved place off the screen that starts with the caption in
# view, and a pop-up box that keeps its minimum size when the desktop resizes it.

X11_MINI_AT=(353 87)   # ミニ in the main bar
X11_NORMAL_AT=(17 18)  # 標準 in the mini bar

# The main placement of the settings file: its show command (offset 84 + 8) and its normal
# rectangle (offset 84 + 28: left, top, right, bottom).
saved_show() { od -An -tu4 -j92 -N4 "$(settings_file)" | tr -d ' '; }
saved_rect() { od -An -td4 -j112 -N16 "$(settings_file)" | awk '{print $1, $2, $3, $4}'; }

# rect_of "X Y WIDTH HEIGHT": the same place as "LEFT TOP RIGHT BOTTOM".
rect_of() {
    local g=($1)
    echo "${g[0]} ${g[1]} $((g[0] + g[2])) $((g[1] + g[3]))"
}

# maximised W: the window manager's state of W says maximised both ways.
maximised() {
    local state
    state=$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)
    grep -q _NET_WM_STATE_MAXIMIZED_VERT <<<"$state" && grep -q _NET_WM_STATE_MAXIMIZED_HORZ <<<"$state"
}

# at W "X Y WIDTH HEIGHT": W's client area is there.
at() { [ "$(geometry "$1")" = "$2" ]; }

# larger W "X Y WIDTH HEIGHT": W is wider and taller than that.
larger() {
    local now=($(geometry "$1")) was=($2)
    [ "${now[2]}" -gt "${was[2]}" ] && [ "${now[3]}" -gt "${was[3]}" ]
}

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

# x11-case: the_window_managers_maximise_is_kept openbox
case_the_window_managers_maximise_is_kept() {
    start_unit
    start_program
    local normal
    normal=$(geometry "$X11_MAIN")
    window_state "$X11_MAIN" add MAXIMIZED_VERT MAXIMIZED_HORZ ||
        fail "the maximise request could not be sent"
    expect "the window manager maximises the main window" larger "$X11_MAIN" "$normal"
    wait_idle
    # Through the mini window and back it stays maximised.
    to_mini
    click_at "$X11_MINI" "${X11_NORMAL_AT[@]}"
    expect "標準 brings the main window back" only_shown "$X11_MAIN"
    wait_idle
    expect "back from the mini window, the main window is maximised ($(geometry "$X11_MAIN"))" \
        maximised "$X11_MAIN"
    expect "back from the mini window, the main window fills the screen" larger "$X11_MAIN" "$normal"
    close_and_restart "$X11_MAIN"
    [ "$(saved_show)" = 3 ] || fail "the maximised window was saved with show command $(saved_show)"
    [ "$(saved_rect)" = "$(rect_of "$normal")" ] ||
        fail "the normal place was saved as $(saved_rect), not $(rect_of "$normal")"
    expect "restarted, the main window is maximised ($(xprop -id "$X11_MAIN" _NET_WM_STATE))" \
        maximised "$X11_MAIN"
    expect "restarted, the main window fills the screen" larger "$X11_MAIN" "$normal"
    # The window manager's restore brings it back to its normal place.
    wait_idle
    window_state "$X11_MAIN" remove MAXIMIZED_VERT MAXIMIZED_HORZ ||
        fail "the restore request could not be sent"
    expect "restored, the main window stands at $normal ($(geometry "$X11_MAIN"))" \
        at "$X11_MAIN" "$normal"
    wait_idle
    close_and_restart "$X11_MAIN"
    [ "$(saved_show)" = 1 ] || fail "the restored window was saved with show command $(saved_show)"
    expect "restarted after the restore, the main window stands at $normal" at "$X11_MAIN" "$normal"
}

# x11-case: a_maximised_placement_starts_maximised nowm openbox
case_a_maximised_placement_starts_maximised() {
    start_unit
    start_program
    local normal
    normal=$(geometry "$X11_MAIN")
    close_window "$X11_MAIN" || fail "the close request could not be sent"
    wait_program 20 || fail "the program did not end when its window was closed"
    # The saved placement's show command made SW_SHOWMAXIMIZED (3), the sum made right.
    put_u32 "$(settings_file)" 92 3
    reseal "$(settings_file)"
    start_program
    expect "the main window asks to be maximised ($(xprop -id "$X11_MAIN" _NET_WM_STATE))" \
        maximised "$X11_MAIN"
    expect "the main window fills the screen ($(geometry "$X11_MAIN"))" larger "$X11_MAIN" "$normal"
    if [ "$X11_MODE" = nowm ]; then
        expect "without a window manager the main window fills the screen ($(geometry "$X11_MAIN"))" \
            at "$X11_MAIN" "0 0 1280 1024"
    fi
    wait_idle
    close_and_restart "$X11_MAIN"
    [ "$(saved_show)" = 3 ] || fail "the maximised window was saved with show command $(saved_show)"
    [ "$(saved_rect)" = "$(rect_of "$normal")" ] ||
        fail "the normal place was saved as $(saved_rect), not $(rect_of "$normal")"
    expect "restarted, the main window is maximised again" maximised "$X11_MAIN"
}

# put_rect FILE "LEFT TOP RIGHT BOTTOM": the main placement's normal rectangle made that.
put_rect() {
    local r=($2) i
    for i in 0 1 2 3; do
        put_u32 "$1" $((112 + 4 * i)) "${r[i]}"
    done
}

# A saved place off the screen (another screen's, or a larger one's) starts in view with the
# window manager's frame: the caption too, at a first start, before any window was framed.
# x11-case: an_offscreen_place_starts_with_its_caption_in_view openbox
case_an_offscreen_place_starts_with_its_caption_in_view() {
    start_unit
    start_program
    local place
    for place in "-3000 -3000 -1990 -2318" "1200 1000 2210 1682"; do
        close_window "$X11_MAIN" || fail "the close request could not be sent"
        wait_program 20 || fail "the program did not end when its window was closed"
        put_rect "$(settings_file)" "$place"
        reseal "$(settings_file)"
        start_program
        expect "saved at $place, the main window with its frame is on the screen \
($(geometry "$(frame_of "$X11_MAIN")"))" within_screen "$X11_MAIN"
    done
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
