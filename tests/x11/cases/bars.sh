# The bars as a user meets them: F6 after a click in the text pane, a dictionary chosen in the
# drop-down with the keyboard, the buttons without a unit, the main window's place and its
# menu buttons back from the mini window, a word the input history keeps once across restarts.

# The list's first row; its rows; the command and mode buttons.
X11_BARS_ROW=(1 234 218 15)
X11_BARS_LIST=(1 234 218 300)
X11_BARS_BUTTONS=(24 56 966 126)

# x11-case: f6_after_a_click_in_the_text_pane nowm openbox
case_f6_after_a_click_in_the_text_pane() {
    start_unit
    start_program
    type_text take
    wait_idle
    click_at "$X11_MAIN" 600 400
    wait_idle
    local row focused
    row=$(region_sum "$X11_MAIN" "${X11_BARS_ROW[@]}")
    # From the text pane F6 goes to the list: its selected row takes the focused look, and a key
    # down moves the selection off the first row instead of scrolling the text.
    keys F6
    expect "F6 after a click in the text pane gives the list the focused look" \
        region_differs "$row" "$X11_MAIN" "${X11_BARS_ROW[@]}"
    focused=$(region_sum "$X11_MAIN" "${X11_BARS_ROW[@]}")
    keys Down
    wait_idle
    shot f6-then-down >/dev/null
    region_differs "$focused" "$X11_MAIN" "${X11_BARS_ROW[@]}" ||
        fail "the key down after F6 left the list's selection"
}

# x11-case: drop_down_keys_open_no_entry nowm openbox
case_drop_down_keys_open_no_entry() {
    start_unit
    start_program
    # The history as it is now (履歴).
    click_at "$X11_MAIN" 584 168
    wait_idle
    local history
    history=$(region_sum "$X11_MAIN" "${X11_BARS_LIST[@]}")
    shot history-before >/dev/null
    click_at "$X11_MAIN" 166 168 # 一括
    wait_idle
    click_at "$X11_MAIN" 294 214
    type_text dog
    wait_idle
    # Another dictionary chosen with the keys of the drop-down's list.
    click_at "$X11_MAIN" 84 168
    local list
    await list "the drop-down's list shows" non_tip_window
    keys Down Return
    expect "Enter closes the list" only_shown "$X11_MAIN"
    wait_idle
    shot chosen >/dev/null
    click_at "$X11_MAIN" 584 168
    wait_idle
    shot history-after >/dev/null
    [ "$(region_sum "$X11_MAIN" "${X11_BARS_LIST[@]}")" = "$history" ] ||
        fail "choosing a dictionary with Enter changed the history"
}

# x11-case: buttons_off_without_a_unit nowm
case_buttons_off_without_a_unit() {
    # The unit's socket folder is known to the program, but nothing serves it yet.
    export VARDELIN_UNIT_DIR="$X11_WORK/unit"
    start_program
    local box
    await box "the failed-connect box shows" non_tip_window
    keys Return
    expect "the box closes" only_shown "$X11_MAIN"
    wait_idle
    local off
    off=$(region_sum "$X11_MAIN" "${X11_BARS_BUTTONS[@]}")
    shot without-a-unit >/dev/null
    # Connected, then disconnected from the menu: the buttons as a lost unit leaves them.
    start_unit
    keys alt+f c
    expect "the connect enabled no button" region_differs "$off" "$X11_MAIN" "${X11_BARS_BUTTONS[@]}"
    wait_idle
    keys alt+f r
    expect "without a unit the buttons are not drawn as after a disconnect" \
        region_is "$off" "$X11_MAIN" "${X11_BARS_BUTTONS[@]}"
    shot disconnected >/dev/null
}

# x11-case: main_window_back_from_the_mini_window_on_the_screen nowm openbox
case_main_window_back_from_the_mini_window_on_the_screen() {
    start_unit
    start_program
    local round mini
    for round in 1 2 3; do
        click_at "$X11_MAIN" 353 87 # ミニ
        await mini "round $round: the mini window replaces the main window" one_other_shown
        wait_idle
        expect "round $round: the mini window lies on the screen with its frame" \
            within_screen "$mini"
        click_at "$mini" 17 18 # 標準
        expect "round $round: the main window comes back" only_shown "$X11_MAIN"
        wait_idle
        shot "back-$round" >/dev/null
        within_screen "$X11_MAIN" || fail "round $round: back from the mini window, the \
main window stands off the screen: $(geometry "$(frame_of "$X11_MAIN")")"
    done
}

# The main window comes back under the resting pointer while a window manager may still hold it
# at a place it passed on the way (the mini window's place, at its smallest size): the pointer's
# point is taken against the window's place, not the place it passes, and no menu button lights.
# x11-case: menus_unlit_back_from_the_mini_window nowm openbox
case_menus_unlit_back_from_the_mini_window() {
    start_unit
    start_program
    move_to "$X11_MAIN" 600 500
    wait_idle
    local menus mini
    menus=$(region_sum "$X11_MAIN" 1 5 250 20)
    click_at "$X11_MAIN" 353 87 # ミニ
    await mini "the mini window replaces the main window" one_other_shown
    wait_idle
    # 標準 comes back with the pointer resting where the button was, over the main window.
    click_at "$mini" 17 18
    expect "the main window comes back" only_shown "$X11_MAIN"
    wait_idle
    shot back >/dev/null
    [ "$(region_sum "$X11_MAIN" 1 5 250 20)" = "$menus" ] ||
        fail "back from the mini window a menu button is lit, the pointer resting elsewhere"
}

# copies_in_settings WORD: how many times WORD stands in the settings file (UTF-16, the input
# histories and the rest).
copies_in_settings() {
    python3 -c 'import sys; print(open(sys.argv[1], "rb").read().count(sys.argv[2].encode("utf-16-le")))' \
        "$(X11_HOME_DIR)/.config/vardelin/VARDELIN.dat" "$1"
}

# search_and_close RUN HOW: the program started, "circle" typed in the input box, then the text
# pane clicked (HOW leave) or Enter pressed with the keyboard left in the box (HOW enter), the
# window closed: the saved settings hold the word once.
search_and_close() {
    start_program
    click_at "$X11_MAIN" 294 214
    type_text circle
    wait_idle
    if [ "$2" = leave ]; then
        click_at "$X11_MAIN" 600 400
    else
        keys Return
    fi
    wait_idle
    close_window "$X11_MAIN" || fail "the close request could not be sent"
    wait_program 20 || fail "run $1: the program did not end"
    [ "$(copies_in_settings circle)" = 1 ] ||
        fail "run $1: the settings hold \"circle\" $(copies_in_settings circle) times"
}

# x11-case: input_history_keeps_one_copy_across_restarts nowm openbox
case_input_history_keeps_one_copy_across_restarts() {
    start_unit
    local run
    # The same word typed in three runs, each left for the text pane: the history holds it once.
    for run in 1 2 3; do
        search_and_close "$run" leave
    done
}

# x11-case: a_word_searched_in_the_box_and_closed_there_is_saved_once nowm openbox
case_a_word_searched_in_the_box_and_closed_there_is_saved_once() {
    start_unit
    local run
    # Enter, and the window closed with the keyboard still in the box, in two runs: the saved
    # history holds the word, once.
    for run in 1 2; do
        search_and_close "$run" enter
    done
}
