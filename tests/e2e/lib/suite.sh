# What each of the suite's scripts loads first (with `here` set to tests/e2e): the package
# installer, the verdicts, the servers, the looking, the faults and the desktops, and where the
# Linux build and the suite's tools are.
repo=$(cd "$here/../.." && pwd)
source "$repo/scripts/packages.sh"
source "$here/lib/verdicts.sh"
source "$here/lib/services.sh"
source "$here/lib/observe.sh"
source "$here/lib/faults.sh"
source "$here/lib/window_managers.sh"
linux_show="$repo/build/release/quorvanelt"
e2e_tools="$repo/build/release/tests/e2e"

# Under Wine with no window manager the window stands still at its last place on the screen
# about 2 s before it goes (unmapping a window that left the screen blocks the show there). That
# place is the last frame shown above the edge: at the fall's speed there (about 2.8 px a ms) a
# frame or two late on a busy machine leaves it up to 60 ms of the law, some 170 px, above it.
wine_fall_bottom=600
wine_edge_stall_ms=5400
