# The program ended from outside at awkward moments: a close while a box's loop runs, a window
# another client destroys. Each ends as the program's own close does: the settings written, the
# unit released (its own log says so, and the next program connects), status 0.

# The program's shown windows other than the main window, one a line.
boxes() { program_windows | grep -v -x "$X11_MAIN"; }

# log_size: the length of the program's output so far; log_since OFFSET: what it wrote after.
log_size() { stat -c %s "$X11_PROGRAM_LOG" 2>/dev/null || echo 0; }
log_since() { tail -c +$(($1 + 1)) "$X11_PROGRAM_LOG"; }

# damaged_image: serves from now on a copy of the demo image whose GCIDE.dat has the first
# byte of its item 5 flipped (the found entries' list lines cannot be read: the read-error box).
damaged_image() {
    local image="$X11_WORK/image" file=e-dict/Data/GCIDE.dat at byte
    cp -al "$X11_IMAGE" "$image"
    rm -rf "$image/data"
    cp -r "$X11_IMAGE/data" "$image/data"
    cp --remove-destination "$X11_IMAGE/$file" "$image/$file"
    at=$(od -An -tu4 -j $((0x62)) -N4 "$image/$file" | tr -d ' ')
    byte=$(od -An -tu1 -j "$at" -N1 "$image/$file" | tr -d ' ')
    printf "$(printf '\\%03o' $(((byte ^ 255) & 255)))" |
        dd of="$image/$file" bs=1 seek="$at" conv=notrunc status=none
    X11_IMAGE=$image
}

# pick_dictionary KEY: opens the dictionary drop-down and takes the choice KEY (Up, Down) away.
pick_dictionary() {
    click_at "$X11_MAIN" 84 168
    local list
    await list "the dictionary drop-down opens" non_tip_window
    keys "$1" Return
    expect "the drop-down closes" sh -c "! xwininfo -id $list 2>/dev/null | grep -q IsViewable"
}

# ends_as_its_close HOW LOG_OFFSET UNIT_OFFSET: the program ended with status 0, without a
# sanitizer's report, with its settings written and the unit released.
ends_as_its_close() {
    wait_program 20 || fail "$1: the program did not end"
    ! log_since "$2" | grep -E -q 'runtime error|Sanitizer' ||
        fail "$1: the sanitizer reported: $(log_since "$2" | grep -E -m 3 'runtime error|Sanitizer')"
    [ "$X11_STATUS" = 0 ] || fail "$1: the program ended with status $X11_STATUS"
    [ -s "$(settings_file)" ] || fail "$1: the program ended without its settings file"
    unit_release_since "$3" || fail "$1: the unit saw no release"
}

# x11-case: closes_while_a_read_error_box_is_up nowm openbox
case_closes_while_a_read_error_box_is_up() {
    damaged_image
    start_unit
    local how box from unit
    # A close while the read-error box waits: an ending signal, then the close button of the
    # main window (whose box disables it).
    for how in TERM button; do
        start_program
        expect "the program connects ($how)" connected
        # An entry of another dictionary shown first (the text pane holds the engine's text),
        # then GCIDE, whose list lines cannot be read, chosen again for the word.
        pick_dictionary Down
        click_at "$X11_MAIN" 294 214
        type_text take
        wait_idle
        boxes >/dev/null && fail "a box showed in the other dictionary ($how)"
        shot "other-dictionary-$how" >/dev/null
        pick_dictionary Up
        await box "the read-error box shows ($how)" boxes
        wait_idle
        rm -f "$(settings_file)"
        from=$(log_size)
        unit=$(unit_log_size)
        if [ "$how" = TERM ]; then
            kill -TERM "$X11_PROGRAM_PID"
        else
            close_window "$X11_MAIN" || fail "the close request could not be sent"
        fi
        ends_as_its_close "a close ($how) during the read-error box" "$from" "$unit"
    done
    unit_free_after "$unit"
}

# x11-case: ends_when_another_client_destroys_its_window nowm openbox
case_ends_when_another_client_destroys_its_window() {
    start_unit
    local what from unit mini
    # Another client destroys (XDestroyWindow) the main window; with the mini window up, the
    # hidden main window, then the mini window.
    for what in main hidden-main mini; do
        start_program
        expect "the program connects ($what)" connected
        mini=""
        if [ "$what" != main ]; then
            click_at "$X11_MAIN" 353 87
            await mini "the mini window replaces the main window ($what)" one_other_shown
            wait_idle
        fi
        rm -f "$(settings_file)"
        from=$(log_size)
        unit=$(unit_log_size)
        if [ "$what" = mini ]; then
            xdotool windowclose "$mini" || fail "xdotool could not destroy the mini window"
        else
            xdotool windowclose "$X11_MAIN" || fail "xdotool could not destroy the main window"
        fi
        ends_as_its_close "the $what window destroyed by another client" "$from" "$unit"
    done
    unit_free_after "$unit"
}
