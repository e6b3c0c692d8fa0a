#!/bin/sh
# with_devices.sh FOLDER LISTING PROGRAM [ARGUMENT...]
# Runs PROGRAM with FOLDER on a tmpfs of its own holding two character devices, null (as
# /dev/null) and full (as /dev/full), in a mount namespace of its own (so the machine's mounts
# and its /dev are untouched); then writes what is left in FOLDER to LISTING, one "TYPE NAME" a
# line (c: a character device, f: a regular file, d: a folder, l: a link, p: a FIFO), and exits
# with PROGRAM's status.
# As root the devices are made with mknod, as on a real system; otherwise, in a user namespace
# (which cannot make devices), the machine's own are bound onto two empty files. Exits 97 when
# neither can be done here.
set -u
[ $# -ge 3 ] || { echo "usage: with_devices.sh FOLDER LISTING PROGRAM [ARGUMENT...]" >&2; exit 2; }
inside='
  folder=$1 listing=$2 how=$3
  shift 3
  mount -t tmpfs qz-devices "$folder" 2>/dev/null || exit 97
  if [ "$how" = mknod ]; then
    mknod "$folder/null" c 1 3 && mknod "$folder/full" c 1 7 || exit 97
    chmod 666 "$folder/null" "$folder/full"
  else
    : > "$folder/null" && : > "$folder/full" || exit 97
    mount --bind /dev/null "$folder/null" && mount --bind /dev/full "$folder/full" || exit 97
  fi
  "$@"
  status=$?
  # The type as stat gives it: a device bound onto a file is a device.
  ls -A "$folder" | while read -r name; do
    if [ -L "$folder/$name" ]; then type=l; elif [ -c "$folder/$name" ]; then type=c;
    elif [ -d "$folder/$name" ]; then type=d; elif [ -p "$folder/$name" ]; then type=p; else type=f; fi
    echo "$type $name"
  done > "$listing"
  exit $status
'
folder=$1 listing=$2
shift 2
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
    exec unshare --mount sh -c "$inside" with_devices "$folder" "$listing" mknod "$@"
fi
unshare --user --map-root-user --mount true 2>/dev/null || exit 97
exec unshare --user --map-root-user --mount sh -c "$inside" with_devices "$folder" "$listing" bind "$@"
