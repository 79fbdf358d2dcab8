#!/usr/bin/env bash
# Checks the formatting, the scripts and the clang-tidy selection. With --format, reformats instead.
set -euo pipefail
cd "$(dirname "$0")/.."

listing=$(find include src sandbox tests -name '*.h' -o -name '*.c' -o -name '*.cpp')
mapfile -t sources <<<"$listing"
[[ ${1:-} != --format ]] || exec clang-format -i "${sources[@]}"

clang-format --dry-run --Werror "${sources[@]}"
shellcheck -x scripts/*.sh .ci/run

if grep -rnE '#include "(plugin|ombrick)/' src/steering || grep -rnE '#include "(plugin|ombrick|steering)/' src/pub; then
    echo "lint: includes must run plugin -> steering -> pub/Utils" >&2
    exit 1
fi

# clang does not find MinGW's C++ headers by itself.
headers=$(i686-w64-mingw32-g++-posix -print-file-name=include)/c++
find src sandbox -name '*.cpp' -print0 |
    xargs -0 -n 1 -P "$(nproc)" clang-tidy -p build --quiet \
        --extra-arg="-isystem$headers" --extra-arg="-isystem$headers/i686-w64-mingw32" 2>&1 |
    sed -E '/^[0-9]+ warnings? generated\.$/d'
echo "lint: clean"
