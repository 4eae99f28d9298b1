# Pop-ups that must close on their own, on a real desktop: a unit lost while dialogs or boxes are
# open closes every one of them (nested ones included) before the main window is cleared; the
# dictionary drop-down closes when the user switches to another program; Escape with the
# web-site list dropped in インターネット検索 closes only the list.

# shown_count N: exactly N windows of the program are shown.
shown_count() { [ "$(program_windows | wc -l)" = "$1" ]; }

# lose_unit_with "WHAT" N: the unit goes away while N windows of the program are shown (the
# main window and what WHAT opened); the loss is reported once, every pop-up closes and only the
# main window is left, disconnected; then the unit comes back and the program connects again.
lose_unit_with() {
    local what=$1 n=$2 warning
    expect "$what: $n windows are shown" shown_count "$n"
    shot "$what-open" >/dev/null
    kill "$X11_UNIT_PID"
    wait "$X11_UNIT_PID" 2>/dev/null
    await warning "$what: the lost unit is reported" titled "Warning!"
    shot "$what-lost" >/dev/null
    keys Return
    expect "$what: every pop-up closed, only the main window is left" only_shown "$X11_MAIN"
    wait_idle
    titled "Warning!" >/dev/null && fail "$what: the loss was reported twice"
    shot "$what-cleaned-up" >/dev/null
    # The unit back, 接続 connects again.
    start_unit
    click_at "$X11_MAIN" 26 13
    expect "$what: the 接続 menu opened" non_tip_window
    keys c
    wait_idle
    expect "$what: connecting again leaves only the main window" only_shown "$X11_MAIN"
}

# x11-case: unit_lost_closes_every_dialog nowm openbox
case_unit_lost_closes_every_dialog() {
    start_unit
    start_program
    # その他 > 著作権表示(本体): a text box.
    click_at "$X11_MAIN" 188 13
    expect "the その他 menu opened" non_tip_window
    keys c
    lose_unit_with notice-box 2
    # その他 > バージョン情報: the about box.
    click_at "$X11_MAIN" 188 13
    expect "the その他 menu opened" non_tip_window
    keys a
    lose_unit_with about-box 2
    # 設定 > 配色, and from its first button (背景, which has the keyboard) the colour chooser.
    click_at "$X11_MAIN" 130 13
    expect "the 設定 menu opened" non_tip_window
    keys c
    local colours
    await colours "the colour settings opened" titled "配色"
    keys space
    lose_unit_with colour-chooser 3
    # 設定 > インターネット検索.
    click_at "$X11_MAIN" 130 13
    expect "the 設定 menu opened" non_tip_window
    keys i
    local web
    await web "the web-search settings opened" titled "インターネット検索"
    lose_unit_with web-search 2
}

# another_program: shows a window of another client (xmessage); its ID is left in X11_OTHER.
another_program() {
    xmessage -name other -title other -geometry +900+700 "another program" \
        < /dev/null > /dev/null 2>&1 &
    X11_OTHER_PID=$!
    await X11_OTHER "the other program's window shows" \
        xdotool search --onlyvisible --name '^other$'
    X11_OTHER=$(echo "$X11_OTHER" | head -n 1)
}

# x11-case: drop_down_closes_when_another_program_takes_the_keyboard nowm openbox
case_drop_down_closes_when_another_program_takes_the_keyboard() {
    start_unit
    start_program
    local list
    another_program
    xdotool windowactivate "$X11_MAIN" 2>/dev/null || xdotool windowfocus "$X11_MAIN"
    expect "the main window has the keyboard back" has_focus "$X11_MAIN"
    click_at "$X11_MAIN" 84 168 # 辞書 ▼
    await list "the drop-down's list shows" non_tip_window
    wait_idle
    shot drop-open >/dev/null
    # The user switches to the other program (a window manager activates it; without one the
    # keyboard is simply given to it).
    if [ "$X11_MODE" = openbox ]; then
        xdotool windowactivate "$X11_OTHER"
    else
        xdotool windowfocus "$X11_OTHER"
    fi
    expect "the other program has the keyboard" has_focus "$X11_OTHER"
    expect "the drop-down's list closed when the program lost the keyboard" only_shown "$X11_MAIN"
    shot drop-closed >/dev/null
    kill "$X11_OTHER_PID" 2>/dev/null
}

# x11-case: escape_in_the_dropped_site_list_closes_only_the_list nowm openbox
case_escape_in_the_dropped_site_list_closes_only_the_list() {
    start_unit
    start_program
    click_at "$X11_MAIN" 130 13 # 設定
    expect "the 設定 menu opened" non_tip_window
    keys i
    local web
    await web "the web-search settings opened" titled "インターネット検索"
    wait_idle
    # The site list has the keyboard: F4 drops it, Escape closes only the list.
    keys F4
    expect "the site list dropped" shown_count 3
    shot site-list-dropped >/dev/null
    keys Escape
    expect "Escape closed the dropped list" shown_count 2
    wait_idle
    titled "インターネット検索" >/dev/null || fail "Escape in the dropped list closed the dialog"
    # Enter likewise closes only the list.
    keys F4
    expect "the site list dropped again" shown_count 3
    keys Return
    expect "Enter closed the dropped list" shown_count 2
    wait_idle
    titled "インターネット検索" >/dev/null || fail "Enter in the dropped list closed the dialog"
    # With the list closed, Escape cancels the dialog.
    keys Escape
    expect "Escape with the list closed cancels the dialog" only_shown "$X11_MAIN"
}

# x11-case: unit_lost_closes_a_box_of_the_mini_window nowm openbox
case_unit_lost_closes_a_box_of_the_mini_window() {
    start_unit
    start_program
    click_at "$X11_MAIN" 353 87 # ミニ
    local mini
    await mini "the mini window replaces the main window" one_other_shown
    wait_idle
    type_text circle
    wait_idle
    # Its 設定 button's menu: ｱﾙﾌｧﾍﾞｯﾄ用 > GCIDE, whose "circle" shows an example mark.
    click_at "$mini" 89 20
    expect "the mini window's menu opened" shown_count 2
    keys a Down Return
    wait_idle
    shot mini-gcide >/dev/null
    # The example mark (▶ex.) of the first sense: a box owned by the mini window.
    click_at "$mini" 378 150
    lose_unit_with mini-box 2
    program_windows | grep -qx "$mini" && fail "the mini window is still shown"
    return 0
}
