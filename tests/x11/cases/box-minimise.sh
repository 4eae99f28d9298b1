# A box without a minimise button cannot be minimised: a window manager that offers it anyway
# (openbox, for every framed window) would hide the modal box and the main window with it,
# leaving the program with nothing on the screen; the box and its owner come back at once.
#
# What the window manager offers for a box is what it publishes in _NET_WM_ALLOWED_ACTIONS.
# Openbox 3.6 takes a box's minimise and maximise buttons away only for its window type (menus
# and toolbars: never a dialog) and its size: a box of a fixed size (the same minimum and maximum
# in WM_NORMAL_HINTS) cannot be resized or maximised; the minimise and maximise functions of
# _MOTIF_WM_HINTS, which the back-end sets as the box's styles say, are not heeded. So a box of a
# fixed size offers no maximise, every box offers minimise (and is shown again at once), and a
# box the user may resize (a pop-up text box) may be maximised, and returns to its size.

# viewable W: W is mapped and shown on the screen.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
gone() { ! viewable "$1"; }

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

# A window manager may tell that it minimised a window before it unmaps it (openbox sets the
# window's states first); the program's request to bring the box back must come once the box is
# unmapped, since mapping a window still mapped asks the window manager nothing.
# x11-case: a_box_minimised_in_two_steps_comes_back nowm
case_a_box_minimised_in_two_steps_comes_back() {
    start_unit
    start_program
    local box asked
    keys alt+o
    wait_idle
    keys a
    await box "the version box did not show" shown_dialog
    wait_idle
    asked=$(wm_play "$box" minimise 300) || fail "the box could not be minimised"
    grep -qx map <<<"$asked" || fail "the program did not ask for the box back: asked ${asked:-nothing}"
    expect "the box is shown again" viewable "$box"
    keys Return
    expect "Enter closed the box" gone "$box"
    expect "the main window stays" viewable "$X11_MAIN"
}

# allowed W ACTION: the window manager allows ACTION (MAXIMIZE_VERT, RESIZE, ...) on W.
allowed() {
    xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q "[ ,]_NET_WM_ACTION_$2\(,\|\$\)"
}

# managed W: the window manager published what it allows on W.
managed() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q ' = '; }

# fixed_size_box W WHAT: W, a box of a fixed size, can be neither resized nor maximised.
fixed_size_box() {
    expect "$2: the window manager published its allowed actions" managed "$1"
    allowed "$1" RESIZE && fail "$2: it may be resized"
    allowed "$1" MAXIMIZE_VERT && fail "$2: it may be maximised"
    allowed "$1" MAXIMIZE_HORZ && fail "$2: it may be maximised in width"
    return 0
}

# x11-case: boxes_of_a_fixed_size_offer_no_maximise openbox
case_boxes_of_a_fixed_size_offer_no_maximise() {
    start_unit
    start_program
    local box warning
    # その他 → バージョン情報: the about box.
    keys alt+o
    wait_idle
    keys a
    await box "the version box did not show" shown_dialog
    fixed_size_box "$box" "the version box"
    keys Return
    expect "Enter closed the version box" gone "$box"
    # A message box: the unit lost while connected is reported in one.
    kill "$X11_UNIT_PID"
    wait "$X11_UNIT_PID" 2>/dev/null
    await warning "the lost unit is reported" titled "Warning!"
    fixed_size_box "$warning" "the message box"
    # Minimised all the same (openbox offers it), it is shown again with the main window.
    wait_idle
    xdotool windowminimize "$warning"
    wait_idle
    expect "the message box is shown again after the window manager minimised it" \
        viewable "$warning"
    expect "the main window is shown again" viewable "$X11_MAIN"
    keys Return
    expect "Enter closed the message box" gone "$warning"
    expect "the main window stays" viewable "$X11_MAIN"
}

# x11-case: a_maximised_popup_box_returns_to_its_size openbox
case_a_maximised_popup_box_returns_to_its_size() {
    start_unit
    start_program
    local box before sum
    # その他 → 著作権表示(本体): a pop-up text box, which the user may resize.
    keys alt+o
    wait_idle
    keys c
    await box "the notice box did not show" shown_dialog
    expect "the window manager published the box's allowed actions" managed "$box"
    expect "the box may be resized" allowed "$box" RESIZE
    wait_idle
    before=$(geometry "$box")
    local size=($before)
    sum=$(region_sum "$box" 0 0 "${size[2]}" 100)
    [ -n "$sum" ] || fail "the box's pixels could not be read"
    window_state "$box" add MAXIMIZED_VERT MAXIMIZED_HORZ ||
        fail "the maximise request could not be sent"
    expect "the box is maximised ($(geometry "$box"))" larger_than "$box" "$before"
    wait_idle
    shot maximised >/dev/null
    window_state "$box" remove MAXIMIZED_VERT MAXIMIZED_HORZ ||
        fail "the restore request could not be sent"
    expect "the box is back at its place and size ($(geometry "$box"), was $before)" \
        same_geometry "$box" "$before"
    wait_idle
    shot restored >/dev/null
    expect "the box draws its text as before it was maximised" same_region "$sum" "$box" "$before"
    keys Escape
    expect "Escape closed the box" gone "$box"
}

# larger_than W "X Y WIDTH HEIGHT": W is now wider and taller than that.
larger_than() {
    local now=($(geometry "$1")) was=($2)
    [ "${now[2]}" -gt "${was[2]}" ] && [ "${now[3]}" -gt "${was[3]}" ]
}

# same_geometry W "X Y WIDTH HEIGHT": W's client area is there again.
same_geometry() { [ "$(geometry "$1")" = "$2" ]; }

# same_region SUM W "X Y WIDTH HEIGHT": W's first 100 rows draw what region_sum gave SUM.
same_region() {
    local g=($3)
    [ "$(region_sum "$2" 0 0 "${g[2]}" 100)" = "$1" ]
}
