#!/bin/sh
# Runs a test program on a private X server; skips (exit 77) when xvfb-run is missing.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIPPED: xvfb-run is not installed (Debian package xvfb, see scripts/setup)"
    exit 77
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
