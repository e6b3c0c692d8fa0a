#!/bin/sh
# on_small_disk.sh FOLDER KIB LISTING PROGRAM [ARGUMENT...]
# Runs PROGRAM with a KIB KiB tmpfs mounted on FOLDER, in a mount namespace of its own (so the
# machine's own mounts are untouched), then writes what is left on it to LISTING, one name a line,
# and exits with PROGRAM's status. Exits 97 when no such file system can be mounted here.
set -u
[ $# -ge 4 ] || { echo "usage: on_small_disk.sh FOLDER KIB LISTING PROGRAM [ARGUMENT...]" >&2; exit 2; }
unshare --user --map-root-user --mount true 2>/dev/null || exit 97
exec unshare --user --map-root-user --mount sh -c '
  folder=$1 kib=$2 listing=$3
  shift 3
  mount -t tmpfs -o "size=${kib}k" qz-small-disk "$folder" 2>/dev/null || exit 97
  "$@"
  status=$?
  ls -A "$folder" > "$listing"
  exit $status
' on_small_disk "$@"
