# The program's services on a real desktop: another program's copy pasted, the ending signals
# closing it as its own close does, and a message box drawn with the program's own fonts.

# x11-case: pastes_another_programs_copy nowm openbox
case_pastes_another_programs_copy() {
    start_unit
    start_program
    expect "the main window has the keyboard at start" has_focus "$X11_MAIN"
    local box text
    box=$(region_sum "$X11_MAIN" 240 205 300 18)
    text=$(region_sum "$X11_MAIN" 239 234 400 40)
    # Another client owns the clipboard; the program never did.
    printf 'りんご' | xclip -selection clipboard 2>/dev/null
    expect "xclip holds the copy" sh -c '[ "$(timeout 5 xclip -o -selection clipboard)" = りんご ]'
    keys ctrl+v
    expect "Ctrl+V puts the other program's text in the input box" \
        region_differs "$box" "$X11_MAIN" 240 205 300 18
    expect "the pasted word is searched (the text pane answers)" \
        region_differs "$text" "$X11_MAIN" 239 234 400 40
    wait_idle
    shot pasted >/dev/null
}

# x11-case: ends_on_signals_and_releases_the_unit nowm
case_ends_on_signals_and_releases_the_unit() {
    # The unit's session never lapses: a program that ends without releasing it keeps every
    # later program from connecting.
    start_unit
    local signal
    for signal in TERM INT; do
        start_program
        expect "the program connects (the unit was released by the one before)" connected
        rm -f "$(settings_file)"
        kill -"$signal" "$X11_PROGRAM_PID"
        wait_program 20 || fail "SIG$signal did not end the program"
        [ "$X11_STATUS" = 0 ] || fail "SIG$signal ended the program with status $X11_STATUS"
        [ -s "$(settings_file)" ] || fail "SIG$signal ended the program without its settings file"
        [ "$(stat -c %a "$(settings_file)")" = 600 ] || fail "the settings file is not the user's alone"
        [ ! -e "$(X11_HOME_DIR)/VARDELIN.dat" ] || fail "a settings file in the current folder"
    done
    start_program
    expect "a program started after the signals connects" connected
}

# The program's other shown window named VARDELIN: a box it opened over the main window.
other_window() {
    local w
    for w in $(program_windows); do
        [ "$w" != "$X11_MAIN" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" = VARDELIN ] &&
            { echo "$w"; return 0; }
    done
    return 1
}

# The bar's menu buttons and command buttons show (ink where 接続 and コピー are drawn).
bar_shows() { [ "$(ink "$X11_MAIN" 2 4 240 20)" -gt 60 ] && [ "$(ink "$X11_MAIN" 30 62 200 50)" -gt 200 ]; }

# x11-case: refused_connect_box_in_japanese nowm openbox
case_refused_connect_box_in_japanese() {
    start_unit --refuse-sessions
    start_program
    local box g
    await box "the refused connect shows a box of the program's own" other_window
    expect "the box has the keyboard" has_focus "$box"
    # A dialog to the window manager, whose caption offers no minimise or maximise (the motif
    # hints' functions: move and close only).
    window_type "$box" | grep -q DIALOG || fail "the box's type is $(window_type "$box")"
    xprop -id "$box" _MOTIF_WM_HINTS | grep -q '= 0x3, 0x24,' ||
        fail "the box's functions: $(xprop -id "$box" _MOTIF_WM_HINTS)"
    wait_idle
    shot box >/dev/null
    g=($(geometry "$box"))
    # Two lines of Japanese in the upper part of the box, drawn with the program's fonts.
    [ "$(ink "$box" 0 0 "${g[2]}" $((g[3] / 2)))" -gt 400 ] ||
        fail "the box shows no text in its upper half"
    keys Return
    expect "Enter presses the box's OK" sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable"
    expect "the bar shows after the box (its menus and buttons)" bar_shows
    shot after-box >/dev/null
}
