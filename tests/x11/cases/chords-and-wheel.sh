# A key pressed with Ctrl held is a command, never text: Ctrl+1 in either pane copies the panes
# and leaves the input box (and the search) alone, and Ctrl+2 in the input box types nothing.
# The mouse wheel scrolls the pane under the pointer, not the one that has the keyboard.

# The list pane and the text pane (client coordinates of the main window).
X11_LIST=(1 234 218 300)
X11_TEXT=(239 234 700 300)

# x11-case: ctrl_digit_types_nothing nowm openbox
case_ctrl_digit_types_nothing() {
    # The list pane has the keyboard.
    start_on_take
    keys ctrl+1
    wait_idle
    expect "Ctrl+1 in the list pane left the input box alone" input_is take
    # The text pane has the keyboard.
    click_at "$X11_MAIN" 600 400
    wait_idle
    keys ctrl+1
    wait_idle
    expect "Ctrl+1 in the text pane left the input box alone" input_is take
    # The input box has the keyboard (input_is left it there, the caret at the end).
    click_at "$X11_MAIN" 294 214
    keys End ctrl+2
    wait_idle
    expect "Ctrl+2 in the input box typed nothing" input_is take
    # Plain digits are still text.
    click_at "$X11_MAIN" 294 214
    keys End 2
    wait_idle
    expect "a plain 2 is typed" input_is take2
}

# x11-case: wheel_scrolls_the_pane_under_the_pointer nowm openbox
case_wheel_scrolls_the_pane_under_the_pointer() {
    start_unit
    start_program
    type_text take
    wait_idle
    # Down moves the keyboard to the list and selects the long entry "Take, v.t.".
    keys Down
    wait_idle
    local list text
    list=$(region_sum "$X11_MAIN" "${X11_LIST[@]}")
    text=$(region_sum "$X11_MAIN" "${X11_TEXT[@]}")
    move_to "$X11_MAIN" 600 400
    xdotool click 5
    expect "the wheel over the text scrolled the text" \
        region_differs "$text" "$X11_MAIN" "${X11_TEXT[@]}"
    wait_idle
    [ "$(region_sum "$X11_MAIN" "${X11_LIST[@]}")" = "$list" ] ||
        fail "the wheel over the text moved the list's selection"
    # The list still has the keyboard: Down moves its selection.
    keys Down
    expect "the list kept the keyboard" region_differs "$list" "$X11_MAIN" "${X11_LIST[@]}"
    # The wheel over the list moves the list's selection back up.
    list=$(region_sum "$X11_MAIN" "${X11_LIST[@]}")
    move_to "$X11_MAIN" 100 400
    xdotool click 4
    expect "the wheel over the list moved its selection" \
        region_differs "$list" "$X11_MAIN" "${X11_LIST[@]}"
}
