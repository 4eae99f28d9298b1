# F6 and Shift+F6 move the keyboard between the list and the text pane; the paste button is
# enabled while the input box has the keyboard and the clipboard holds something, and not once
# the list pane took the keyboard.

# The selected row of the list (the second row after a key down) and the paste button.
X11_ROW=(1 251 218 15)
X11_PASTE=(101 57 60 58)

# x11-case: f6_moves_between_the_panes nowm openbox
case_f6_moves_between_the_panes() {
    start_unit
    start_program
    type_text take
    wait_idle
    keys Down
    wait_idle
    local focused text
    # The list has the keyboard: its selected row is drawn in the focused look.
    focused=$(region_sum "$X11_MAIN" "${X11_ROW[@]}")
    text=$(region_sum "$X11_MAIN" 239 234 700 300)
    keys F6
    expect "F6 takes the focused look from the list's row" \
        region_differs "$focused" "$X11_MAIN" "${X11_ROW[@]}"
    # The text pane has the keyboard: Down scrolls its text, the list stays.
    local unfocused
    unfocused=$(region_sum "$X11_MAIN" "${X11_ROW[@]}")
    keys Down
    expect "after F6 a key down scrolls the text" region_differs "$text" "$X11_MAIN" 239 234 700 300
    wait_idle
    [ "$(region_sum "$X11_MAIN" "${X11_ROW[@]}")" = "$unfocused" ] ||
        fail "the key down after F6 moved the list's selection"
    keys shift+F6
    expect "Shift+F6 gives the list back its focused look" \
        region_is "$focused" "$X11_MAIN" "${X11_ROW[@]}"
}

# x11-case: paste_button_follows_the_input_focus nowm openbox
case_paste_button_follows_the_input_focus() {
    start_unit
    start_program
    local disabled
    disabled=$(region_sum "$X11_MAIN" "${X11_PASTE[@]}")
    # The program copies the input box's text: the clipboard holds text.
    type_text take
    wait_idle
    keys End shift+Home ctrl+c
    expect "the input box's text is on the clipboard" clipboard_is take
    click_at "$X11_MAIN" 100 260
    wait_idle
    click_at "$X11_MAIN" 600 214
    expect "the paste button is enabled while the input box has the keyboard" \
        region_differs "$disabled" "$X11_MAIN" "${X11_PASTE[@]}"
    click_at "$X11_MAIN" 100 260
    expect "the paste button is disabled once the list has the keyboard" \
        region_is "$disabled" "$X11_MAIN" "${X11_PASTE[@]}"
}
