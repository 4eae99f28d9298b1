# The entry text and the windows it opens, on a real desktop: a double click on a word searches
# the whole word, and a word typed after the drop-down hands the input box the keyboard replaces
# it; a pop-up opened without a clicked reference (the rights notice) opens centred on the main
# window, not at its corner.

# double_click_apple: the program started on the demo unit, "apple" searched, then its headword
# "Apple" (the start of the text pane's first line) double-clicked on its second letter.
double_click_apple() {
    start_unit
    start_program
    type_text apple
    wait_idle
    double_click_at "$X11_MAIN" 252 242
    wait_idle
}

# x11-case: double_click_searches_the_word nowm
case_double_click_searches_the_word() {
    double_click_apple
    shot double-clicked >/dev/null
    expect "the double click searched the whole word" input_is Apple
}

# x11-case: typing_replaces_a_searched_word nowm openbox
case_typing_replaces_a_searched_word() {
    # The double click searches "Apple" and puts it in the input box; the keyboard stays with
    # the text pane. Another dictionary is chosen in the drop-down, whose close hands the input
    # box the keyboard: the word typed then replaces the searched one.
    double_click_apple
    click_at "$X11_MAIN" 84 168 # 辞書 ▼
    local list
    await list "the dictionary drop-down opens" non_tip_window
    keys Down Return
    expect "the drop-down closes" only_shown "$X11_MAIN"
    wait_idle
    type_text circle
    wait_idle
    shot typed >/dev/null
    local text
    text=$(input_text)
    [ "$text" = circle ] || fail "the typed word did not replace the searched one: $text"
    # A click into the field puts the caret where it was clicked (here after the word's end),
    # without selecting the text: the letter typed then is added.
    click_at "$X11_MAIN" 600 400 # the text pane takes the keyboard
    click_at "$X11_MAIN" 400 214
    type_text s
    wait_idle
    text=$(input_text)
    [ "$text" = circles ] || fail "a click into the field did not keep its text: $text"
}

# A window of the program other than the main window (decimal ID).
other_window() {
    local w
    for w in $(program_windows); do
        [ "$w" = "$X11_MAIN" ] || { echo "$w"; return 0; }
    done
    return 1
}

# A window of the program other than the main window, 300 pixels wide or more: a box, not a menu.
box_window() {
    local w g
    for w in $(program_windows); do
        g=($(geometry "$w"))
        [ "$w" != "$X11_MAIN" ] && [ "${g[2]}" -ge 300 ] && { echo "$w"; return 0; }
    done
    return 1
}

# centred_on_main W: W's centre lies within 40 pixels of the main window's centre.
centred_on_main() {
    local m w
    m=($(geometry "$X11_MAIN"))
    w=($(geometry "$1"))
    local dx=$(((w[0] + w[2] / 2) - (m[0] + m[2] / 2))) dy=$(((w[1] + w[3] / 2) - (m[1] + m[3] / 2)))
    [ "${dx#-}" -le 40 ] && [ "${dy#-}" -le 40 ]
}

# x11-case: notice_box_opens_centred_on_the_main_window nowm openbox
case_notice_box_opens_centred_on_the_main_window() {
    start_unit
    start_program
    click_at "$X11_MAIN" 188 13 # その他
    expect "the menu opened" other_window
    keys c # 著作権表示(本体)(&C): a text box that no reference opened
    local box
    await box "the notice box opened" box_window
    shot notice-box >/dev/null
    expect "the notice box is centred on the main window ($(geometry "$box") on $(geometry "$X11_MAIN"))" \
        centred_on_main "$box"
    keys Escape
}
