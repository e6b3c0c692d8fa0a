# What each of the end-to-end suite's scripts loads first: the test scripts' library
# (tests/lib/base.sh), the verdicts, the faults, the desktops and PipeWire; and which of its
# runs a script was asked for.
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/base.sh"
source "$repo/tests/e2e/lib/verdicts.sh"
source "$repo/tests/e2e/lib/faults.sh"
source "$repo/tests/e2e/lib/window_managers.sh"
source "$repo/tests/e2e/lib/pipewire.sh"

# wanted NAME: whether the run NAME is among those the script was given in selected (every run
# is, when it was given none).
selected=()
wanted() { [ ${#selected[@]} -eq 0 ] || [[ " ${selected[*]} " == *" $1 "* ]]; }

# Under Wine with no window manager the window stands still at its last place on the screen
# for Wine's 2 s before it goes: Wine manages a window once it is activated, and before it
# unmaps a managed one (the window leaving the screen, hidden or destroyed) it waits up to 2 s
# for a window manager to have set its WM_STATE, which on a bare X server none does
# (docs/desktops.md has the trace). The stand is allowed that wait and 400 ms for the frames
# around it on a busy machine. Its place is the last frame shown above the edge: at the fall's
# speed there (about 2.8 px a ms) a frame or two late leaves it up to 60 ms of the law, some
# 170 px, above it.
# With Wine's Managed=N its windows are unmanaged, and the window goes as the law says.
wine_fall_bottom=600
wine_edge_stall_ms=2400
wine_unmanaged_key='HKCU\Software\Wine\X11 Driver'
