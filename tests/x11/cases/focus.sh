# The keyboard and the mouse around the windows' activation: every kind of pop-up and the
# settings boxes, closed without a choice by Escape or by the window manager's close button, give
# the keyboard back to the main window, where the letters typed next reach the input box; the
# first click on the inactive main window activates it and acts.

# Client points of the main window at its first size, on the demo unit's GCIDE entries.
X11_EXAMPLE=(977 326) # the first ▸ex. of "circle" (its first entry)
X11_TARGETS=(668 407) # "mural circle", a reference with two targets (the third entry of "circle")
X11_PICTURE=(615 367) # the picture of "triangle", one page down
X11_IDIOM=(205 87)    # the 成句 button
X11_ENLARGE=(723 87)  # the 拡大 button
X11_STATUS_BAR=(600 670)

# The program's one shown window other than the main window that the window manager frames (not
# a menu or a tip).
popup() {
    local w stats found=""
    for w in $(program_windows); do
        [ "$w" = "$X11_MAIN" ] && continue
        stats=$(xwininfo -id "$w" -stats 2>/dev/null) || continue
        grep -q 'Override Redirect State: no' <<<"$stats" || continue
        [ -z "$found" ] || return 1
        found=$w
    done
    [ -n "$found" ] && echo "$found"
}

only_main() { [ "$(program_windows)" = "$X11_MAIN" ]; }

# search WORD: the input box has the keyboard; WORD replaces its text and is searched.
search() {
    keys End shift+Home
    type_text "$1"
    wait_idle
}

# A shown menu of the program (a window the window manager leaves alone).
menu_shows() {
    local w
    for w in $(program_windows); do
        override_redirect "$w" && window_type "$w" | grep -q MENU && return 0
    done
    return 1
}

# menu_item MENU ITEM: chooses a menu item from the keyboard, the pointer on the status bar (a
# submenu under the pointer would open and take the letter); the letter is typed once the menu
# shows.
menu_item() {
    move_to "$X11_MAIN" "${X11_STATUS_BAR[@]}"
    keys "$1"
    expect "the menu of $1 opens" menu_shows
    keys "$2"
}

# open_popup KIND: opens a pop-up of that kind as a user does; the keyboard is in the input box.
open_popup() {
    case "$1" in
    example)
        search circle
        click_at "$X11_MAIN" "${X11_EXAMPLE[@]}"
        ;;
    "reference list")
        search circle
        keys Down Down
        wait_idle
        click_at "$X11_MAIN" "${X11_TARGETS[@]}"
        ;;
    picture)
        search triangle
        click_at "$X11_MAIN" 900 600 # the text pane takes the keyboard: a page down
        keys Next
        wait_idle
        click_at "$X11_MAIN" "${X11_PICTURE[@]}"
        ;;
    idiom)
        search circle
        click_at "$X11_MAIN" "${X11_IDIOM[@]}"
        ;;
    "rights notice")
        menu_item alt+o c # その他 → 著作権表示(本体)(&C)
        ;;
    "colour settings")
        menu_item alt+r c # 設定 → 配色(&C)...
        ;;
    "web search settings")
        menu_item alt+r i # 設定 → インターネット検索(&I)
        ;;
    esac
}

# closes_and_types KIND HOW WORD: the pop-up of that kind shows with the keyboard; HOW (Escape
# or close) closes it; the main window has the keyboard again and WORD typed then reaches the
# input box (read back through the clipboard without a click, which would bring the keyboard
# back by itself).
closes_and_types() {
    local kind=$1 how=$2 word=$3 box
    await box "the $kind box shows" popup
    expect "the $kind box has the keyboard" has_focus "$box"
    wait_idle
    if [ "$how" = Escape ]; then
        keys Escape
    else
        close_window "$box" || fail "the close request could not be sent"
    fi
    expect "the $kind box closes ($how)" only_main
    expect "the main window has the keyboard after the $kind box ($how)" has_focus "$X11_MAIN"
    keys End shift+Home
    type_text "$word"
    keys End shift+Home ctrl+c
    poll "$X11_DEADLINE" clipboard_is "$word" ||
        fail "after the $kind box ($how) the letters \"$word\" reached \"$(clipboard_text)\""
}

# every_pop_up HOW: each kind in turn, closed by HOW; each round types a word of its own.
every_pop_up() {
    local kind round=0
    start_unit
    start_program
    for kind in example "reference list" picture idiom "rights notice" "colour settings" \
        "web search settings"; do
        round=$((round + 1))
        open_popup "$kind"
        closes_and_types "$kind" "$1" "typed$round"
    done
}

# x11-case: keys_after_a_pop_up_closes_with_escape nowm openbox
case_keys_after_a_pop_up_closes_with_escape() { every_pop_up Escape; }

# x11-case: keys_after_a_pop_up_closes_by_its_close_button nowm openbox
case_keys_after_a_pop_up_closes_by_its_close_button() { every_pop_up close; }

# deactivate: a click on the bare desktop takes the keyboard from the main window.
deactivate() {
    xdotool mousemove 20 1000 click 1
    expect "a click on the desktop takes the keyboard from the main window" \
        sh -c "! xdotool getwindowfocus -f | grep -qx $X11_MAIN"
}

# The selected row of the list (the first row) drawn in its look.
X11_FIRST_ROWS=(1 234 218 34)

# x11-case: first_click_on_an_inactive_window_acts openbox
case_first_click_on_an_inactive_window_acts() {
    start_unit
    start_program
    type_text circle
    wait_idle
    local text rows
    rows=$(region_sum "$X11_MAIN" "${X11_FIRST_ROWS[@]}")
    deactivate
    click_at "$X11_MAIN" 100 251 # the list's second row
    expect "the click activates the main window" has_focus "$X11_MAIN"
    expect "the same click on the list's second row selects it" \
        region_differs "$rows" "$X11_MAIN" "${X11_FIRST_ROWS[@]}"
    wait_idle
    text=$(region_sum "$X11_MAIN" 239 234 700 300)
    deactivate
    click_at "$X11_MAIN" "${X11_ENLARGE[@]}"
    expect "the click activates the main window" has_focus "$X11_MAIN"
    expect "the same click on 拡大 makes the text larger" \
        region_differs "$text" "$X11_MAIN" 239 234 700 300
}

# Alt held over O and let go only once the menu shows, as a hand often does: the menu stays open
# (without a window manager the pop-up's showing once came back as a second Alt press, which
# closed it, and the next letter went to the input box).
# x11-case: menu_stays_open_with_alt_held nowm openbox
case_menu_stays_open_with_alt_held() {
    start_unit
    start_program
    move_to "$X11_MAIN" "${X11_STATUS_BAR[@]}"
    xdotool keydown alt key o
    expect "Alt+O opens the menu of その他" menu_shows
    wait_idle
    menu_shows || fail "the menu closed while Alt was still held"
    xdotool keyup alt
    wait_idle
    menu_shows || fail "the menu closed as Alt was let go"
    keys a # バージョン情報(&A)
    local box
    await box "the menu's letter opens the about box" popup
    keys Escape
    expect "Escape closes the about box" only_main
}
