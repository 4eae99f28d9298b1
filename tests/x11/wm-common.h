/* What the suite's Xlib helpers share: the window ID read from the command line, and the
 * display with an error handler that notes a failed request (a window that is gone) instead of
 * ending the helper. */
#ifndef VARDELIN_X11_WM_COMMON_H
#define VARDELIN_X11_WM_COMMON_H

#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

static int g_failed;

static inline int NoteError(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    g_failed = 1;
    return 0;
}

/* The window named by text (decimal or 0x hexadecimal); 0 (and a complaint) when it names none. */
static inline Window ReadWindowId(const char* program, const char* text) {
    char* end = NULL;
    const unsigned long id = strtoul(text, &end, 0);
    if (end == text || *end != '\0' || id == 0) {
        fprintf(stderr, "%s: %s is not a window ID\n", program, text);
        return 0;
    }
    return (Window)id;
}

/* The display, its errors noted in g_failed; NULL (and a complaint) when it cannot be opened. */
static inline Display* OpenNotingErrors(const char* program) {
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "%s: cannot open the display\n", program);
        return NULL;
    }
    XSetErrorHandler(NoteError);
    return display;
}

#endif
