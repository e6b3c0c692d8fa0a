# Installs Debian/Ubuntu packages that are missing, through sudo when not root.
# Usage: source scripts/packages.sh; ensure_packages pkg...

# ensure_packages_with_recommends pkg...: the same, with what the packages recommend (Wine needs
# its fonts and the X libraries it loads at run time, which are only recommended).
ensure_packages_with_recommends() {
    QZ_RECOMMENDS=1 ensure_packages "$@"
}

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # apt's own lines say how far it has got (a first install can take minutes).
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    local recommends=--no-install-recommends
    [ -n "${QZ_RECOMMENDS:-}" ] && recommends=--install-recommends
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$recommends" "${missing[@]}"
}

# What building the show and its tools needs.
# libpng-dev: the icon generator writes the desktop icon through libpng, and quorvanelt-capture its frames.
# libcli11-dev: quorvanelt-capture's options.
# xfonts-base: SDL draws its message box with the core X fonts; without them no box appears.
# libxxhash-dev: the header of the assets' digest (header-only, so the Windows build takes it too).
# scdoc: the man pages, made at build time.
QZ_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libcli11-dev libxxhash-dev xfonts-base
    scdoc)
