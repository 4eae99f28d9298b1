/* Asks the window manager to change a window's state as its own buttons do: a _NET_WM_STATE
 * client message sent to the root window (what a pager sends). The real-desktop suite uses it
 * to maximise a box and bring it back (xdotool has no such request).
 *
 *   x11-wm-state WINDOW_ID add|remove|toggle STATE [STATE]
 *
 * WINDOW_ID is decimal or 0x hexadecimal; STATE is the part after _NET_WM_STATE_, e.g.
 * MAXIMIZED_VERT MAXIMIZED_HORZ. Exit status 0 when the message was sent, 1 when the display or
 * the window is not there, 2 for a wrong call. */
#include "wm-common.h"

#include <string.h>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: x11-wm-state WINDOW_ID add|remove|toggle STATE [STATE]\n");
        return 2;
    }
    const Window id = ReadWindowId("x11-wm-state", argv[1]);
    if (!id)
        return 2;
    static const char* const actions[] = {"remove", "add", "toggle"}; /* 0, 1, 2 */
    long action = -1;
    for (long i = 0; i < 3; ++i)
        if (strcmp(argv[2], actions[i]) == 0)
            action = i;
    if (action < 0) {
        fprintf(stderr, "x11-wm-state: %s is not add, remove or toggle\n", argv[2]);
        return 2;
    }
    Display* display = OpenNotingErrors("x11-wm-state");
    if (!display)
        return 1;
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    for (int i = 3; i < argc; ++i) {
        char name[128];
        snprintf(name, sizeof name, "_NET_WM_STATE_%s", argv[i]);
        event.xclient.data.l[i - 2] = (long)XInternAtom(display, name, False);
    }
    event.xclient.data.l[3] = 1; /* from an application */
    /* A request about a window that is gone is none: the window manager would drop it unseen. */
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, id, &attributes))
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    else
        g_failed = 1;
    XSync(display, False);
    XCloseDisplay(display);
    if (g_failed)
        fprintf(stderr, "x11-wm-state: no window %s\n", argv[1]);
    return g_failed ? 1 : 0;
}
