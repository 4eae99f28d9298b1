# How the program ends on a desktop: a second close while the close's own box is up, a close
# that finds another box up, an X server that ends under the program, and a close after a start
# that found its settings file damaged.

# The program's shown windows other than the main window, one a line.
boxes() { program_windows | grep -v -x "$X11_MAIN"; }
box_count() { boxes | grep -c .; }
# other_box W: a shown box of the program other than W.
other_box() { boxes | grep -v -x "$1"; }

# log_size: the length of the program's output so far; log_since OFFSET: what it wrote after.
log_size() { stat -c %s "$X11_PROGRAM_LOG"; }
log_since() { tail -c +$(($1 + 1)) "$X11_PROGRAM_LOG"; }

# sanitizer_quiet OFFSET: no sanitizer report in the program's output since OFFSET.
sanitizer_quiet() { ! log_since "$1" | grep -E -q 'runtime error|Sanitizer'; }

# x11-case: closes_once_while_its_box_is_open nowm openbox
case_closes_once_while_its_box_is_open() {
    start_unit
    # A folder where the settings file should be: the save fails and the close shows its box.
    mkdir -p "$(settings_file)"
    local signal box from
    for signal in TERM INT; do
        from=$(log_size 2>/dev/null || echo 0)
        start_program
        expect "the program connects (the unit was released by the one before)" connected
        close_window "$X11_MAIN" || fail "the close request could not be sent"
        await box "the failed save shows its box" boxes
        wait_idle
        # Closes while the close is waiting for its box: a signal, then the close button.
        kill -"$signal" "$X11_PROGRAM_PID"
        close_window "$X11_MAIN" || fail "the second close request could not be sent"
        wait_idle
        program_alive || fail "SIG$signal during the close's box ended the program"
        [ "$(box_count)" = 1 ] ||
            fail "SIG$signal and the close button during the close's box: $(box_count) boxes"
        [ "$(log_since "$from" | grep -c 'settings could not be saved')" = 1 ] ||
            fail "the settings were saved more than once: $(log_since "$from")"
        expect "the box has the keyboard" has_focus "$box"
        keys Return
        wait_program 20 || fail "the program did not end after its box (SIG$signal)"
        sanitizer_quiet "$from" || fail "the sanitizer reported (SIG$signal)"
        [ "$X11_STATUS" = 0 ] || fail "the program ended with status $X11_STATUS (SIG$signal)"
    done
    start_program
    expect "a program started after the closes connects" connected
}

# x11-case: ends_with_its_x_server nowm openbox
case_ends_with_its_x_server() {
    # The X server ends under the program: idle (SIGKILL) and with the mini window up (SIGTERM).
    # The program writes its settings, releases the unit (the unit's own log shows the release,
    # and the next program connects) and ends with status 1 and one line on the lost display.
    local mode=$1 signal from said unit
    start_unit
    for signal in KILL TERM; do
        [ "$signal" = KILL ] || start_x "$mode"
        start_program
        expect "the unit accepts the program's connect (SIG$signal)" connected
        if [ "$signal" = TERM ]; then
            click_at "$X11_MAIN" 353 87
            expect "the mini window replaces the main window" one_other_shown
            wait_idle
        fi
        rm -f "$(settings_file)"
        from=$(log_size)
        unit=$(unit_log_size)
        kill -"$signal" "$X11_XVFB_PID"
        wait "$X11_XVFB_PID" 2>/dev/null
        wait_program 20 || fail "the program did not end with its X server (SIG$signal)"
        [ "$X11_STATUS" != 0 ] || fail "a lost display ended the program with status 0"
        [ -s "$(settings_file)" ] || fail "the program ended without its settings file (SIG$signal)"
        unit_release_since "$unit" || fail "the unit saw no release when the display went (SIG$signal)"
        # One line says why, and nothing else is said (no report of Xlib's or a sanitizer's).
        said=$(log_since "$from")
        [ "$(grep -c . <<<"$said")" = 1 ] && grep -q 'display is gone' <<<"$said" ||
            fail "not one line on the lost display: $said"
    done
    start_x "$mode"
    unit_free_after "$unit"
}

# x11-case: a_close_ends_the_box_it_finds nowm openbox
case_a_close_ends_the_box_it_finds() {
    # The refused connect's box is up when an ending signal comes: the close does not run in
    # that box's loop (under the code that opened it) but ends the box, as its OK would, and
    # then runs; its failed save shows its own box, alone, and the program waits for the user.
    start_unit --refuse-sessions
    mkdir -p "$(settings_file)"
    start_program
    local first second
    await first "the refused connect shows its box" boxes
    kill -TERM "$X11_PROGRAM_PID"
    await second "the close shows its box" other_box "$first"
    expect "the refused connect's box goes" sh -c "! xwininfo -id $first 2>/dev/null | grep -q IsViewable"
    wait_idle
    [ "$(box_count)" = 1 ] || fail "$(box_count) boxes after the close"
    expect "the close's box has the keyboard" has_focus "$second"
    keys Return
    wait_program 20 || fail "the program did not end after the close's box"
    [ "$X11_STATUS" = 0 ] || fail "the program ended with status $X11_STATUS"
}

# x11-case: a_damaged_settings_file_is_set_aside nowm openbox
case_a_damaged_settings_file_is_set_aside() {
    # The user's settings file with one byte changed: the start sets it aside whole beside
    # itself and says so once; closed as a user closes it, the program writes a new file. A
    # good file whose stored placement hides the main window (show command 0) shows it.
    local file from byte
    file=$(settings_file)
    start_unit
    start_program
    close_window "$X11_MAIN" || fail "the close request could not be sent"
    wait_program 20 || fail "the program did not end after its close"
    [ -s "$file" ] || fail "the first close wrote no settings file"
    byte=$(od -An -tu1 -j60 -N1 "$file")
    printf "$(printf '\\x%02x' $((byte ^ 16)))" | dd of="$file" bs=1 seek=60 conv=notrunc status=none
    cp "$file" "$X11_WORK/damaged"
    from=$(log_size)
    start_program
    expect "the program connects" connected
    [ "$(log_since "$from" | grep -c 'set aside')" = 1 ] &&
        log_since "$from" | grep -q -F "the settings file $file was set aside as $file.damaged: its check sum does not match its bytes" ||
        fail "not one line on the file set aside: $(log_since "$from")"
    close_window "$X11_MAIN" || fail "the close request could not be sent"
    wait_program 20 || fail "the program did not end after its close"
    [ "$X11_STATUS" = 0 ] || fail "the program ended with status $X11_STATUS"
    cmp -s "$X11_WORK/damaged" "$file.damaged" || fail "the damaged file was not set aside whole"
    [ -s "$file" ] && ! cmp -s "$X11_WORK/damaged" "$file" || fail "the close wrote no new file"
    # The main placement's show command (offset 84 + 8) set to 0 (hide), the sum made right.
    put_u32 "$file" 92 0
    reseal "$file"
    from=$(log_size)
    start_program
    ! log_since "$from" | grep -q 'settings file' || fail "the good file was refused: $(log_since "$from")"
    [ ! -e "$file.damaged-2" ] || fail "the good file was set aside"
    close_window "$X11_MAIN" || fail "the close request could not be sent"
    wait_program 20 || fail "the program did not end after its close"
}
