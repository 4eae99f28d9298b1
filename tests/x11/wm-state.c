/* Asks the window manager to change a window's state as its own buttons and keys do: a
 * _NET_WM_STATE client message sent to the root window (what a pager or wmctrl sends).
 *
 *   x11-wm-state WINDOW_ID add|remove|toggle STATE [STATE]
 *
 * WINDOW_ID is decimal or 0x hexadecimal; STATE is the part after _NET_WM_STATE_, e.g.
 * MAXIMIZED_VERT MAXIMIZED_HORZ. Exit status 0 when the message was sent, 1 when the display or
 * the window is not there, 2 for a wrong call. */
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int g_failed;

static int NoteError(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    g_failed = 1;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: x11-wm-state WINDOW_ID add|remove|toggle STATE [STATE]\n");
        return 2;
    }
    char* end = NULL;
    const unsigned long id = strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || id == 0) {
        fprintf(stderr, "x11-wm-state: %s is not a window ID\n", argv[1]);
        return 2;
    }
    long action = -1; /* _NET_WM_STATE_REMOVE 0, _ADD 1, _TOGGLE 2 */
    if (strcmp(argv[2], "remove") == 0)
        action = 0;
    else if (strcmp(argv[2], "add") == 0)
        action = 1;
    else if (strcmp(argv[2], "toggle") == 0)
        action = 2;
    if (action < 0) {
        fprintf(stderr, "x11-wm-state: %s is not add, remove or toggle\n", argv[2]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x11-wm-state: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(NoteError);
    char name[128];
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)id;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    for (int i = 3; i < argc; ++i) {
        snprintf(name, sizeof name, "_NET_WM_STATE_%s", argv[i]);
        event.xclient.data.l[i - 2] = (long)XInternAtom(display, name, False);
    }
    event.xclient.data.l[3] = 1; /* from an application */
    /* The window must exist: a message about a window that is gone is no request. */
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, (Window)id, &attributes))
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
