# Scroll bar thumbs dragged past the end of their bar: the text and the list panes and a pop-up
# text box follow the thumb to where it was let go, though the pointer rests there and the bar
# sends no more tracking.

# The text pane's first lines; its scroll bar's upper part, where the thumb stands at the top;
# the list pane's first rows.
X11_THUMBS_TEXT=(239 234 750 120)
X11_THUMBS_BAR=(992 250 16 120)
X11_THUMBS_LIST=(1 234 214 120)

# drag_thumb W X Y TO_Y: presses on the thumb at (X, Y) of W, flings the pointer in one motion
# to (X, TO_Y), rests there, and releases.
drag_thumb() {
    xdotool mousemove --window "$1" "$2" "$3" mousedown 1
    nap 0.2
    xdotool mousemove --window "$1" "$2" "$4"
    nap 0.5
    xdotool mouseup 1
}

# page_through KEY: twenty pages with KEY (Next, Prior) to whatever has the keyboard.
page_through() {
    local n
    for n in 1 2 3 4; do keys "$1" "$1" "$1" "$1" "$1"; done
    wait_idle
}

# x11-case: text_thumb_dragged_past_the_top nowm openbox
case_text_thumb_dragged_past_the_top() {
    # GCIDE's long entry, paged to its end and back to its headword: its length is known, the
    # thumb stands at the top.
    start_on_take
    click_at "$X11_MAIN" 600 400
    local top bar
    page_through Next
    page_through Prior
    top=$(region_sum "$X11_MAIN" "${X11_THUMBS_TEXT[@]}")
    bar=$(region_sum "$X11_MAIN" "${X11_THUMBS_BAR[@]}")
    # At the end the thumb stands at the bottom of the bar (y 595 to 643).
    page_through Next
    region_differs "$top" "$X11_MAIN" "${X11_THUMBS_TEXT[@]}" || fail "the entry did not page down"
    shot at-the-end >/dev/null
    # Dragged to above the bar's top (the mode buttons' band), held there, released.
    drag_thumb "$X11_MAIN" 1000 620 150
    wait_idle
    shot dragged-to-the-top >/dev/null
    region_is "$top" "$X11_MAIN" "${X11_THUMBS_TEXT[@]}" ||
        fail "the text stopped short of the headword"
    region_is "$bar" "$X11_MAIN" "${X11_THUMBS_BAR[@]}" || fail "the thumb did not stay at the top"
}

# x11-case: list_thumb_dragged_past_the_top nowm openbox
case_list_thumb_dragged_past_the_top() {
    start_unit
    start_program
    type_text a
    wait_idle
    # The list of GCIDE's words from "a" with the keyboard, its first rows as they are.
    click_at "$X11_MAIN" 100 234
    wait_idle
    local top
    top=$(region_sum "$X11_MAIN" "${X11_THUMBS_LIST[@]}")
    # Five pages down the thumb stands low in the list's bar (y 546 to 604).
    keys Next Next Next Next Next
    wait_idle
    region_differs "$top" "$X11_MAIN" "${X11_THUMBS_LIST[@]}" || fail "the list did not page down"
    shot paged-down >/dev/null
    drag_thumb "$X11_MAIN" 225 575 150
    wait_idle
    shot dragged-to-the-top >/dev/null
    region_is "$top" "$X11_MAIN" "${X11_THUMBS_LIST[@]}" || fail "the list stopped short of its top"
}

# thumb_bottom W X: the lowest y of W's vertical scroll bar at column X that is not the bar's
# track (the track's colour read just below the upper arrow): the thumb's lower edge.
thumb_bottom() {
    local g track y
    g=($(geometry "$1"))
    track=$(region_sum "$1" "$2" 20 1 1)
    for ((y = g[3] - 18; y > 20; --y)); do
        [ "$(region_sum "$1" "$2" "$y" 1 1)" != "$track" ] && { echo "$y"; return 0; }
    done
    return 1
}

# x11-case: box_thumb_dragged_past_the_top nowm openbox
case_box_thumb_dragged_past_the_top() {
    # The rights notice, a pop-up text box far longer than its page, paged down until its thumb
    # stands low in the bar.
    start_unit
    start_program
    local menu box g text top bottom n
    click_at "$X11_MAIN" 188 13 # その他
    await menu "the menu opened" non_tip_window
    keys c # 著作権表示(本体)(&C)
    await box "the notice box opened" shown_dialog
    wait_idle
    g=($(geometry "$box"))
    text=(5 5 $((g[2] - 40)) $((g[3] - 40)))
    top=$(region_sum "$box" "${text[@]}")
    for n in 1 2 3 4 5 6; do keys Next Next Next Next Next; done
    wait_idle
    region_differs "$top" "$box" "${text[@]}" || fail "the notice did not page down"
    bottom=$(thumb_bottom "$box" $((g[2] - 8))) || fail "no thumb in the box's scroll bar"
    shot paged-down >/dev/null
    drag_thumb "$box" $((g[2] - 8)) $((bottom - 3)) -300
    wait_idle
    shot dragged-to-the-top >/dev/null
    region_is "$top" "$box" "${text[@]}" || fail "the notice stopped short of its top"
    keys Escape
}
