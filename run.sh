#!/usr/bin/env bash
# Builds the show (installing what the build needs) and starts it; with --web, builds the site
# for browsers and serves it on this machine.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    cat <<'EOF'
usage: ./run.sh                 build the Linux show, its recorder and what the packages hold,
                                and start the show
                                (it needs a display; the recorder does not)
       ./run.sh --web [--port N]
                                build the site (build/web/site) and serve it on 127.0.0.1
                                (port 8000 unless given) with the headers it needs
EOF
}

web=false
port=8000
while [ $# -gt 0 ]; do
    case "$1" in
        --web) web=true ;;
        --port)
            [ $# -ge 2 ] || { echo "run.sh: --port needs a number" >&2; exit 2; }
            port=$2
            shift
            ;;
        -h | --help) usage; exit 0 ;;
        *) echo "run.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
if [ "$port" != 8000 ] && [ "$web" = false ]; then
    echo "run.sh: --port is for --web" >&2
    exit 2
fi

source scripts/packages.sh
ensure_packages "${QZ_BUILD_PACKAGES[@]}"

if [ "$web" = true ]; then
    ensure_packages emscripten python3 imagemagick
    cmake --preset web >/dev/null
    cmake --build --preset web
    exec python3 tools/web/serve.py build/web/site --port "$port"
fi

cmake --preset release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF >/dev/null
# The whole default build: the recorder too, so that the README's recording example works right
# after this, and what the packages hold (man pages, changelog, screenshot), so that its
# packaging lines do.
cmake --build build/release

# Without a display the show says so itself, and names the commands that work from there: the
# recorder's video (which needs ffmpeg) and the site. By its full path, so that those commands
# run as written from wherever this was started.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    ensure_packages ffmpeg
fi
exec "$PWD/build/release/quorvanelt"
