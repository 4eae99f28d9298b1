# The program starts on the desktop, connects to the unit and searches what is typed; it ends
# when its window is closed.

# x11-case: starts_searches_and_closes nowm openbox
case_starts_searches_and_closes() {
    start_unit
    start_program
    local before
    before=$(region_sum "$X11_MAIN" 0 100 300 300)
    # The input box has the keyboard when the program starts.
    expect "the main window has the keyboard at start" has_focus "$X11_MAIN"
    type_text apple
    expect "typing changes what the list pane shows" region_differs "$before" "$X11_MAIN" 0 100 300 300
    wait_idle
    shot typed-apple >/dev/null
    close_window "$X11_MAIN" || fail "the close request could not be sent"
    wait_program 20 || fail "the program did not end when its window was closed"
    [ "$X11_STATUS" = 0 ] || fail "the program ended with status $X11_STATUS"
}
