/* Asks a window to close as a window manager's close button does: a WM_DELETE_WINDOW message of
 * the WM_PROTOCOLS kind, sent to the window itself. The real-desktop suite uses it where no
 * window manager runs (xdotool's windowclose destroys the window instead).
 *
 *   x11-wm-close WINDOW_ID        (decimal or 0x hexadecimal)
 *
 * Exit status 0 when the message was sent, 1 when the display or the window is not there, 2 for
 * a wrong call. */
#include "wm-common.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: x11-wm-close WINDOW_ID\n");
        return 2;
    }
    const Window id = ReadWindowId("x11-wm-close", argv[1]);
    if (!id)
        return 2;
    Display* display = OpenNotingErrors("x11-wm-close");
    if (!display)
        return 1;
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, id, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (g_failed)
        fprintf(stderr, "x11-wm-close: no window %s\n", argv[1]);
    return g_failed ? 1 : 0;
}
