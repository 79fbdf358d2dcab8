#!/usr/bin/env bash
# Prepares a Debian 12 machine. Usage: setup.sh [wine] [lint]
# It always provides what the build needs; "wine" adds the runtime and "lint" the checkers.
# Everything but the Debian packages goes to .deps. A step counts as done only once it has written
# its stamp, so an interrupted step starts again from nothing.
set -euo pipefail
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/wine-env.sh"

log=$deps/setup.log
apt_dir=$deps/apt

say() { echo "setup: $*"; }
fail() { echo "setup: $*" >&2; exit 1; }

logged() {
    "$@" </dev/null >>"$log" 2>&1 || { tail -n 20 "$log" >&2; fail "'$*' failed; see $log"; }
}

check_system() {
    local system
    system=$(sed -n 's/^\(ID\|VERSION_ID\)=//p' /etc/os-release 2>/dev/null | tr -d '"' | sort | xargs) || true
    [[ "$system $(uname -m)" == "12 debian x86_64" ]] ||
        fail "only Debian 12 on x86-64 is set up automatically; the README tells how to build elsewhere"
}

as_root() {
    if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

system_apt() {
    logged as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@"
}

install_packages() {
    local package missing=()
    for package; do
        [[ $(dpkg-query -Wf '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    say "installing ${missing[*]}"
    logged as_root env DEBIAN_FRONTEND=noninteractive dpkg --configure --pending
    system_apt update
    system_apt install -y --no-install-recommends "${missing[@]}"
}

# apt with a state of its own: the machine's sources and architectures stay as they are.
private_apt() {
    logged apt-get -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
        -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts" \
        -o APT::Architectures::=amd64 -o APT::Architectures::=i386 "$@"
}

debian_mirrors() {
    # shellcheck disable=SC2016 # apt expands these fields itself.
    apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Created-By: Packages' 'Origin: Debian' | sort -u
}

open_private_apt() {
    [[ ! -d $apt_dir ]] || return 0
    mkdir -p "$apt_dir"/{lists/partial,cache,parts}
    [[ -n $(debian_mirrors) ]] || system_apt update
    debian_mirrors | while read -r uri suite; do
        [[ $suite != bookworm-backports ]] || continue
        echo "deb $uri $suite main"
        echo "deb-src $uri $suite main"
        [[ $suite != bookworm ]] || echo "deb $uri bookworm-backports main"
    done >"$apt_dir/sources.list"
    private_apt update
}

# step NAME VERSION: runs make_NAME in an empty .deps/NAME, unless that VERSION of it is complete.
step() {
    local folder=$deps/$1
    [[ $(cat "$folder/.done" 2>/dev/null) != "$2" ]] || return 0
    rm -rf "$folder"
    mkdir -p "$folder"
    cd "$folder"
    "make_$1"
    echo "$2" >.done
}

make_sources() {
    say "fetching the sources of log4cplus and cJSON"
    open_private_apt
    private_apt source log4cplus cjson
    find . -maxdepth 1 -type f -delete
    mv log4cplus-* log4cplus
    mv cjson-* cjson
}

# 64-bit Wine runs natively and only its 32-bit loader is emulated. That gives a true WoW64 system,
# also on a kernel that cannot run 32-bit programs.
make_wine() {
    say "assembling a private Wine with a 32-bit loader"
    open_private_apt
    # The release's own qemu ignores MAP_FIXED_NOREPLACE, which costs 40 s at every start of Wine.
    private_apt download "wine32:i386=$wine_version" "libwine:i386=$wine_version" libc6:i386 libgcc-s1:i386 \
        qemu-user/bookworm-backports
    # Without the preloader, Linux now and then puts a new process's heap where Wine needs the shared user data.
    # That process dies at once, and if it was to run the driver, StartService fails with ERROR_INTERNAL_ERROR.
    private_apt download "wine64-preloader=$wine_version"
    local path
    for path in ./*_i386.deb wine64-preloader_*.deb; do dpkg-deb -x "$path" .; done
    dpkg-deb --fsys-tarfile qemu-user_*.deb | tar -x ./usr/bin/qemu-i386
    rm ./*.deb

    for path in usr/lib/wine usr/lib/x86_64-linux-gnu/wine usr/share/wine; do
        mkdir -p "$path"
        cp -rL "/$path/." "$path"
    done
    cp usr/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll usr/lib/i386-linux-gnu/wine/i386-windows/

    mv usr/lib/wine/wine usr/lib/wine/wine.elf
    cat >usr/lib/wine/wine <<'LOADER'
#!/bin/sh
root=${0%/usr/lib/*}
WINELOADERNOEXEC=1 exec "$root/usr/bin/qemu-i386" -L "$root" -0 "$0" "$root/usr/lib/wine/wine.elf" "$@"
LOADER
    chmod +x usr/lib/wine/wine
}

make_prefix() {
    say "creating the Wine prefix"
    trap 'stop_wine; rm -rf "$apt_dir"' EXIT
    wine_quietly wineboot -i
    wine_quietly winecfg -v win10
    "$WINESERVER" -w
    # wineboot reports success even when its 32-bit half failed.
    [[ -f drive_c/windows/syswow64/kernel32.dll ]] || fail "Wine could not set up its 32-bit half"
}

check_system
lock_deps
: >"$log"
rm -rf "$apt_dir"
trap 'rm -rf "$apt_dir"' EXIT

packages=(g++-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix cmake ninja-build dpkg-dev googletest)
[[ " $* " != *" wine "* ]] || packages+=(wine wine64)
[[ " $* " != *" lint "* ]] || packages+=(clang-format clang-tidy shellcheck)
install_packages "${packages[@]}"

step sources 1
if [[ " $* " == *" wine "* ]]; then
    wine_version=$(dpkg-query -Wf '${Version}' wine64)
    step wine "$wine_version with preloader"
    step prefix "$wine_version"
fi
