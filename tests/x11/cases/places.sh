# Where the windows stand and how large they may be, as the desktop keeps them: a pop-up box
# that keeps its minimum size when the desktop resizes it.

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
