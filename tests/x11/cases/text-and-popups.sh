# The entry text and the windows it opens, on a real desktop: a double click on a word searches
# the whole word; a pop-up opened without a clicked reference (the rights notice) opens
# centred on the main window, not at its corner.

# x11-case: double_click_searches_the_word nowm
case_double_click_searches_the_word() {
    start_unit
    start_program
    type_text apple
    wait_idle
    # The headword "Apple" stands at the start of the text pane's first line; the pointer is on
    # its second letter.
    double_click_at "$X11_MAIN" 252 242
    wait_idle
    shot double-clicked >/dev/null
    expect "the double click searched the whole word" input_is Apple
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
