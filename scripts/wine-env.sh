# shellcheck shell=bash
# Sourced by the other scripts: points Wine at the checkout's private tree and prefix.

checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=$checkout/.deps
wine_root=$deps/wine
wine64=$wine_root/usr/lib/wine/wine64

unset WINEARCH WINELOADER WINEDLLPATH DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$deps/prefix
export WINESERVER=$wine_root/usr/lib/wine/wineserver64
export WINEDEBUG=${WINEDEBUG:--all}
# No offers to download runtimes, and no entries in the user's desktop menus.
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe='
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# Runs a 64-bit Wine program whose children must not hold on to the caller's streams or locks.
wine_quietly() {
    "$wine64" "$@" </dev/null &>"$deps/wine.log" 9>&- || { echo "'wine $*' failed; see $deps/wine.log" >&2; exit 1; }
}

# Ends every process of the private prefix, and no other.
stop_wine() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w
}

# Holds the lock on .deps until the script ends, so that two commands never share the prefix.
lock_deps() {
    mkdir -p "$deps"
    exec 9>"$deps/lock"
    flock -n 9 || { echo "Waiting for another command that uses .deps ..." >&2; flock 9; }
}
