#!/bin/bash
# Runs tests of a test program on a virtual display of their own, with openbox managing the
# windows as a desktop does: run_under_openbox.sh <test program> <gtest filter>. Needs no display
# of its own; answers 77 (skipped) where Xvfb or openbox is not installed.
set -u
program="$1"
filter="$2"
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
    echo "skipped: Xvfb and openbox are needed"
    exit 77
fi
work="$(mktemp -d)"
xvfb=""
wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# The server names a free display itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "skipped: the virtual display did not start"
    cat "$work/xvfb.log"
    exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
wm=$!
# openbox owns the screen's window-manager selection once it manages windows.
for _ in $(seq 50); do
    if command -v xprop >/dev/null && xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; then
        break
    fi
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$program" --gtest_filter="$filter"
