# A box without a minimise button cannot be minimised: a window manager that offers it anyway
# (openbox, for every framed window) would hide the modal box and the main window with it,
# leaving the program with nothing on the screen; the box and its owner come back at once.

# viewable W: W is mapped and shown on the screen.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
gone() { ! viewable "$1"; }

# shown_dialog: a shown window of the program that the window manager takes for a dialog.
shown_dialog() {
    local w
    for w in $(program_windows); do
        window_type "$w" | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$w" && return 0
    done
    return 1
}

# x11-case: a_modal_box_is_not_minimised openbox
case_a_modal_box_is_not_minimised() {
    start_unit
    start_program
    local box
    # その他 → バージョン情報: a modal box owned by the main window.
    keys alt+o
    wait_idle
    keys a
    await box "the version box did not show" shown_dialog
    wait_idle
    xdotool windowminimize "$box"
    wait_idle
    expect "the box is shown again after the window manager minimised it" viewable "$box"
    expect "the main window is shown again" viewable "$X11_MAIN"
    # The box still takes the keyboard: Enter closes it, and the main window stays.
    keys Return
    expect "Enter closed the box" gone "$box"
    expect "the main window stays" viewable "$X11_MAIN"
}
