/* Asks a window to close as a window manager's close button does: a WM_DELETE_WINDOW message of
 * the WM_PROTOCOLS kind, sent to the window itself. The real-desktop suite uses it where no
 * window manager runs (xdotool's windowclose destroys the window instead).
 *
 *   x11-wm-close WINDOW_ID        (decimal or 0x hexadecimal)
 *
 * Exit status 0 when the message was sent, 1 when the display or the window is not there, 2 for
 * a wrong call. */
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

static int g_failed;

static int NoteError(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    g_failed = 1;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: x11-wm-close WINDOW_ID\n");
        return 2;
    }
    char* end = NULL;
    const unsigned long id = strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || id == 0) {
        fprintf(stderr, "x11-wm-close: %s is not a window ID\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x11-wm-close: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(NoteError);
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, (Window)id, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (g_failed)
        fprintf(stderr, "x11-wm-close: no window %s\n", argv[1]);
    return g_failed ? 1 : 0;
}
