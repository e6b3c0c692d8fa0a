# What each of the suite's scripts loads first (with `here` set to tests/e2e): the package
# installer, the verdicts, the servers, the looking, the faults and the desktops, and where the
# Linux build and the suite's tools are.
repo=$(cd "$here/../.." && pwd)
source "$repo/scripts/packages.sh"
source "$here/lib/verdicts.sh"
source "$repo/tests/lib/services.sh"
source "$repo/tests/lib/observe.sh"
source "$here/lib/faults.sh"
source "$here/lib/window_managers.sh"
linux_show="$repo/build/release/quorvanelt"
e2e_tools="$repo/build/release/tests/e2e"

# Under Wine with no window manager the window stands still at its last place on the screen
# for Wine's 2 s before it goes: Wine manages a window once it is activated, and before it
# unmaps a managed one (the window leaving the screen, hidden or destroyed) it waits up to 2 s
# for a window manager to have set its WM_STATE, which on a bare X server none does (the README
# has the trace). The stand is allowed that wait and 400 ms for the frames around it on a busy
# machine. Its place is the last frame shown above the edge: at the fall's speed there (about
# 2.8 px a ms) a frame or two late leaves it up to 60 ms of the law, some 170 px, above it.
# With Wine's Managed=N its windows are unmanaged, and the window goes as the law says.
wine_fall_bottom=600
wine_edge_stall_ms=2400
wine_unmanaged_key='HKCU\Software\Wine\X11 Driver'
