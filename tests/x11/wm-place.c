/* Places a window as a window manager does, and tells whether its program then asks to place
 * it again. The real-desktop suite uses it where no window manager runs: it takes the window
 * manager's part (the root's SubstructureRedirect) for a while, so that every request of the
 * program to move or resize a top-level window comes to it instead of the X server.
 *
 *   x11-wm-place WINDOW_ID X Y WIDTH HEIGHT [MILLISECONDS]
 *
 * The window is moved and resized to the rectangle (X Y the client's place on the screen), as
 * the window manager's move of it would. Then, for MILLISECONDS (1500 unless given), requests
 * about other windows are carried out as asked and requests to move or resize the window are
 * written to standard output, one "X Y WIDTH HEIGHT" line each, and carried out too.
 * Exit status 0 when the program asked nothing for the window, 3 when it did, 1 when the
 * display or the window is not there or another client manages the windows, 2 for a wrong
 * call. */
#include "wm-common.h"

#include <poll.h>
#include <sys/time.h>

static long Milliseconds(void) {
    struct timeval now;
    gettimeofday(&now, NULL);
    return now.tv_sec * 1000L + now.tv_usec / 1000;
}

static int ReadNumber(const char* text, long* value) {
    char* end = NULL;
    *value = strtol(text, &end, 10);
    return end != text && *end == '\0';
}

/* Carries out another client's request as a window manager that changes nothing would. */
static void Grant(Display* display, const XEvent* event) {
    if (event->type == ConfigureRequest) {
        const XConfigureRequestEvent* r = &event->xconfigurerequest;
        XWindowChanges changes;
        changes.x = r->x;
        changes.y = r->y;
        changes.width = r->width;
        changes.height = r->height;
        changes.border_width = r->border_width;
        changes.sibling = r->above;
        changes.stack_mode = r->detail;
        XConfigureWindow(display, r->window, (unsigned)r->value_mask, &changes);
    } else if (event->type == MapRequest) {
        XMapWindow(display, event->xmaprequest.window);
    } else if (event->type == CirculateRequest) {
        XCirculateSubwindows(display, event->xcirculaterequest.parent,
                             event->xcirculaterequest.place == PlaceOnTop ? RaiseLowest
                                                                          : LowerHighest);
    }
}

int main(int argc, char** argv) {
    long v[5], wait = 1500;
    int ok = argc == 6 || argc == 7;
    for (int i = 0; ok && i < 4; ++i)
        ok = ReadNumber(argv[i + 2], &v[i]);
    if (ok && argc == 7)
        ok = ReadNumber(argv[6], &wait) && wait >= 0;
    if (!ok || v[2] <= 0 || v[3] <= 0) {
        fprintf(stderr, "usage: x11-wm-place WINDOW_ID X Y WIDTH HEIGHT [MILLISECONDS]\n");
        return 2;
    }
    const Window id = ReadWindowId("x11-wm-place", argv[1]);
    if (!id)
        return 2;
    Display* display = OpenNotingErrors("x11-wm-place");
    if (!display)
        return 1;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes)) {
        fprintf(stderr, "x11-wm-place: no window %s\n", argv[1]);
        return 1;
    }
    /* Only one client may redirect the root's requests: a running window manager has them. */
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    if (g_failed) {
        fprintf(stderr, "x11-wm-place: another client manages the windows\n");
        return 1;
    }
    /* The redirecting client's own requests are carried out at once. */
    XMoveResizeWindow(display, id, (int)v[0], (int)v[1], (unsigned)v[2], (unsigned)v[3]);
    XSync(display, False);
    int asked = 0;
    const long end = Milliseconds() + wait;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ConfigureRequest && event.xconfigurerequest.window == id &&
                (event.xconfigurerequest.value_mask & (CWX | CWY | CWWidth | CWHeight))) {
                const XConfigureRequestEvent* r = &event.xconfigurerequest;
                printf("%d %d %d %d\n", r->x, r->y, r->width, r->height);
                asked = 1;
            }
            Grant(display, &event);
        }
        XFlush(display);
        const long left = end - Milliseconds();
        if (left <= 0)
            break;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, (int)left);
    }
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    XSync(display, False);
    XCloseDisplay(display);
    return asked ? 3 : 0;
}
