#!/usr/bin/env bash
# Runs a 32-bit Windows program under the private Wine, starting Wine first if need be.
# Usage: run.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/wine-env.sh"

[[ -n ${OMBRICK_WINE_STARTED:-} ]] || exec "$checkout/scripts/with-wine.sh" "$0" "$@"

# Every program that loads shell32 gets a notice about fonts, which nothing here draws.
notice='^(Wine cannot find the FreeType|use TrueType fonts please|or equal to 2\.0\.5|http://www\.freetype\.org)'
{ "$wine_root/usr/lib/wine/wine" "$@" 2>&1 >&3 3>&- | sed -uE "\#$notice#d" >&2; } 3>&1
