#!/bin/sh
# Runs a test program on a private X server; skips (exit 77) when xvfb-run is missing.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIPPED: xvfb-run is not installed (Debian package xvfb, see scripts/setup)"
    exit 77
fi
# The virtual server has no GPU: SDL's X11 framebuffer (shared-memory images) shows the
# windows without loading a software GL driver, whose worker threads ThreadSanitizer
# reports as racing inside the driver.
export SDL_FRAMEBUFFER_ACCELERATION=0
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
