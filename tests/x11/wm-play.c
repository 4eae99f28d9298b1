/* Plays a window manager's part where none runs: it takes the root's SubstructureRedirect for
 * a while, so that every request of a program to move, resize or map a top-level window comes
 * to it instead of the X server, does one thing to a window as a window manager would, and
 * writes what the window's program then asks for that window.
 *
 *   x11-wm-play WINDOW_ID place X Y WIDTH HEIGHT [DELAY]
 *       moves and resizes the window (X Y its client's place on the screen); with DELAY, first
 *       tells the window its new place as a window manager does (a synthetic ConfigureNotify)
 *       and makes the change DELAY milliseconds later;
 *   x11-wm-play WINDOW_ID minimise DELAY
 *       minimises the window as openbox does: its states first (WM_STATE iconic,
 *       _NET_WM_STATE_HIDDEN), then, DELAY milliseconds later, its unmapping. A request to map
 *       the window (to bring it back) is carried out and its states undone.
 *
 * For 1.5 s after the action (after the unmapping), requests about other windows are carried
 * out as asked, and each request about the window is carried out and written to standard
 * output: "place X Y WIDTH HEIGHT" or "map". Exit status 0 when the action was done, 1 when the
 * display or the window is not there or another client manages the windows, 2 for a wrong
 * call. */
#include "wm-common.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <string.h>
#include <sys/time.h>

static const long kWatchMs = 1500;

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

/* Sets or (iconic 0) removes the states of a minimised window. */
static void SetMinimised(Display* display, Window id, int iconic) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const Atom netState = XInternAtom(display, "_NET_WM_STATE", False);
    const long state[2] = {iconic ? IconicState : NormalState, None};
    XChangeProperty(display, id, wmState, wmState, 32, PropModeReplace,
                    (const unsigned char*)state, 2);
    if (iconic) {
        const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
        XChangeProperty(display, id, netState, XA_ATOM, 32, PropModeReplace,
                        (const unsigned char*)&hidden, 1);
    } else {
        XDeleteProperty(display, id, netState);
    }
}

/* Carries out a request as a window manager that changes nothing would; writes those about
 * the window. */
static void Grant(Display* display, Window id, const XEvent* event) {
    if (event->type == ConfigureRequest) {
        const XConfigureRequestEvent* r = &event->xconfigurerequest;
        if (r->window == id && (r->value_mask & (CWX | CWY | CWWidth | CWHeight)))
            printf("place %d %d %d %d\n", r->x, r->y, r->width, r->height);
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
        if (event->xmaprequest.window == id) {
            printf("map\n");
            SetMinimised(display, id, 0);
        }
        XMapWindow(display, event->xmaprequest.window);
    } else if (event->type == CirculateRequest) {
        XCirculateSubwindows(display, event->xcirculaterequest.parent,
                             event->xcirculaterequest.place == PlaceOnTop ? RaiseLowest
                                                                          : LowerHighest);
    }
}

/* Carries out the requests that come for a while. */
static void Serve(Display* display, Window id, long milliseconds) {
    const long end = Milliseconds() + milliseconds;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            Grant(display, id, &event);
        }
        XFlush(display);
        fflush(stdout);
        const long left = end - Milliseconds();
        if (left <= 0)
            return;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, (int)left);
    }
}

/* Tells a window its place as a window manager does: a ConfigureNotify sent to it, in the
 * screen's coordinates. */
static void TellPlace(Display* display, Window id, const long* v) {
    XEvent event = {0};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = id;
    event.xconfigure.window = id;
    event.xconfigure.x = (int)v[0];
    event.xconfigure.y = (int)v[1];
    event.xconfigure.width = (int)v[2];
    event.xconfigure.height = (int)v[3];
    event.xconfigure.above = None;
    XSendEvent(display, id, False, StructureNotifyMask, &event);
}

static int Usage(void) {
    fprintf(stderr, "usage: x11-wm-play WINDOW_ID place X Y WIDTH HEIGHT [DELAY]\n"
                    "       x11-wm-play WINDOW_ID minimise DELAY\n");
    return 2;
}

int main(int argc, char** argv) {
    long v[4] = {0, 0, 0, 0}, delay = -1;
    int place = 0;
    if ((argc == 7 || argc == 8) && strcmp(argv[2], "place") == 0) {
        place = 1;
        for (int i = 0; i < 4; ++i)
            if (!ReadNumber(argv[i + 3], &v[i]))
                return Usage();
        if (v[2] <= 0 || v[3] <= 0 || (argc == 8 && (!ReadNumber(argv[7], &delay) || delay < 0)))
            return Usage();
    } else if (argc != 4 || strcmp(argv[2], "minimise") != 0 || !ReadNumber(argv[3], &delay) ||
               delay < 0) {
        return Usage();
    }
    const Window id = ReadWindowId("x11-wm-play", argv[1]);
    if (!id)
        return 2;
    Display* display = OpenNotingErrors("x11-wm-play");
    if (!display)
        return 1;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes)) {
        fprintf(stderr, "x11-wm-play: no window %s\n", argv[1]);
        return 1;
    }
    /* Only one client may redirect the root's requests: a running window manager has them. */
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    if (g_failed) {
        fprintf(stderr, "x11-wm-play: another client manages the windows\n");
        return 1;
    }
    /* The redirecting client's own requests are carried out at once. */
    if (place) {
        if (delay >= 0) {
            TellPlace(display, id, v);
            Serve(display, id, delay);
        }
        XMoveResizeWindow(display, id, (int)v[0], (int)v[1], (unsigned)v[2], (unsigned)v[3]);
    } else {
        SetMinimised(display, id, 1);
        Serve(display, id, delay);
        XUnmapWindow(display, id);
    }
    XSync(display, False);
    Serve(display, id, kWatchMs);
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
