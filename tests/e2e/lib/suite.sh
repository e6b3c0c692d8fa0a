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
