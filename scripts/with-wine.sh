#!/usr/bin/env bash
# Runs a command with the private Wine started, and ends every Wine process afterwards.
# Usage: with-wine.sh COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/wine-env.sh"

[[ -f $WINEPREFIX/.done ]] || { echo "Wine is not set up: run scripts/setup.sh wine" >&2; exit 1; }
lock_deps
stop_wine
trap stop_wine EXIT
"$WINESERVER" -p </dev/null &>/dev/null 9>&-
wine_quietly wineboot
OMBRICK_WINE_STARTED=1 "$@" 9>&-
