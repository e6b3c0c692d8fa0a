#!/bin/sh
# Signs one Windows executable in place with osslsigncode: an Authenticode signature over its
# SHA-256 digest, from the certificate and key in a PKCS#12 file, countersigned by an RFC 3161
# timestamp server when one is named. The password is read from PASSWORD_FILE, or else from
# QZ_SIGN_PASSWORD in the environment, through a pipe: it never is an argument of a command,
# which anyone on the machine could read in the process list, and never is written anywhere.
#
# Usage: sign.sh PKCS12 PASSWORD_FILE TIMESTAMP_URL FILE   (PASSWORD_FILE, TIMESTAMP_URL: may be empty)
set -eu

if [ $# -ne 4 ] || [ "$1" = --help ]; then
    echo "usage: $0 PKCS12 PASSWORD_FILE TIMESTAMP_URL FILE   (PASSWORD_FILE and TIMESTAMP_URL may be empty)" >&2
    exit 2
fi
pkcs12=$1 password_file=$2 timestamp_url=$3 file=$4
signed="$file.signed"
trap 'rm -f "$signed"' EXIT

set -- sign -pkcs12 "$pkcs12" -h sha256 -n "Quorvanelt Zedeve1" -in "$file" -out "$signed"
[ -n "$timestamp_url" ] && set -- "$@" -ts "$timestamp_url"
if [ -n "$password_file" ]; then
    osslsigncode "$@" -readpass "$password_file" >/dev/null
elif [ -n "${QZ_SIGN_PASSWORD+set}" ]; then
    # printf is the shell's own: the password goes into the pipe without a process of its own.
    printf '%s\n' "$QZ_SIGN_PASSWORD" | osslsigncode "$@" -readpass /dev/stdin >/dev/null
else
    osslsigncode "$@" >/dev/null
fi
mv -f "$signed" "$file"
echo "Signed $file"
