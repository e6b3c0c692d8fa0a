#!/usr/bin/env bash
# Signing of the Windows executable and installer, with a throwaway certificate made here and a
# timestamp authority on this machine. The packages built without the signing settings carry no
# signature. The Windows build configured with them (build/windows-signed): its executable (in
# the .zip and as installed) and its installer and uninstaller verify against the certificate
# with a SHA-256 digest and a verified timestamp; not against another certificate, nor with one
# byte changed. The password, from a file and then from cpack's environment, appears in no file
# the build leaves and in none of its output; given as a cache setting, it is refused and kept out
# of CMakeCache.txt. Without the settings, the configuration says once that nothing is signed.
#
# Usage: tests/install/windows_signing.sh INSTALLER ZIP   (made by cpack from a build without signing)
# Environment: QZ_INSTALL_ARTIFACTS (default build/install-artifacts-signing): the outputs of
# the configurations, builds and cpack runs, and osslsigncode's reports.
set -uo pipefail  # not -e: a failed check must not stop the others

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/base.sh"
source "$repo/tests/lib/checks.sh"

given_files 2 "INSTALLER ZIP   (the installer and .zip cpack made of a Windows build without signing)" "$@"
unsigned_installer=${given[0]} unsigned_zip=${given[1]}

ensure_packages "${QZ_BUILD_PACKAGES[@]}" g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 nsis osslsigncode openssl \
    python3 python3-pefile || exit 1
ensure_packages_with_recommends "${wine_packages[@]}" || exit 1

begin_script "${QZ_INSTALL_ARTIFACTS:-$repo/build/install-artifacts-signing}"
build="$repo/build/windows-signed"
packages="$build/packages"

# The certificates: the signer's, a stranger's, and the timestamp authority's, each for its one
# use; the signer's key in a PKCS#12 file under a password of its own.
keys="$work_dir/keys"
mkdir -p "$keys"
chmod 700 "$keys"
make_certificate() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" -addext "extendedKeyUsage=$3" \
        -keyout "$keys/$1-key.pem" -out "$keys/$1.pem" 2>>"$artifacts/openssl.txt"
}
make_certificate signer "Throwaway signer of the signing test" codeSigning &&
    make_certificate stranger "Throwaway stranger of the signing test" codeSigning &&
    make_certificate tsa "Throwaway timestamp authority of the signing test" critical,timeStamping
password="test-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
(umask 077 && printf '%s\n' "$password" >"$keys/password")
openssl pkcs12 -export -inkey "$keys/signer-key.pem" -in "$keys/signer.pem" -out "$keys/signer.p12" \
    -passout "file:$keys/password" 2>>"$artifacts/openssl.txt"
check "openssl makes the certificates and the PKCS#12 file (output: openssl.txt)" test -s "$keys/signer.p12"

mkdir -p "$work_dir/tsa"
python3 "$here/timestamp_server.py" "$keys/tsa.pem" "$keys/tsa-key.pem" "$work_dir/tsa" \
    >"$work_dir/tsa/port" 2>"$artifacts/timestamp-server.txt" &
track $!
for _ in $(seq 50); do [ -s "$work_dir/tsa/port" ] && break; sleep 0.1; done
timestamp_url="http://127.0.0.1:$(head -n 1 "$work_dir/tsa/port")/"

# signature_size FILE: the bytes of the PE file's certificate table (0: not signed).
signature_size() {
    /usr/bin/python3 -c '
import sys, pefile
pe = pefile.PE(sys.argv[1], fast_load=True)
print(pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]].Size)' "$1"
}
# verify NAME FILE CERTIFICATE: osslsigncode's verdict on FILE against CERTIFICATE (and the
# timestamp authority's), its report kept as verify-NAME.txt.
verify() {
    osslsigncode verify -in "$2" -CAfile "$3" -TSA-CAfile "$keys/tsa.pem" >"$artifacts/verify-$1.txt" 2>&1
}
# check_signed NAME FILE [timestamped]: FILE verifies against the signer's certificate, with a
# SHA-256 digest (and a verified timestamp), not against the stranger's, nor with a byte changed.
check_signed() {
    local name="$1" file="$2" report="$artifacts/verify-$1.txt" middle
    check "$name verifies against the signer's certificate (report: verify-$name.txt)" verify "$name" "$file" "$keys/signer.pem"
    check "$name is signed over its SHA-256 digest" grep -q "^Message digest algorithm *: SHA256" "$report"
    if [ "${3:-}" = timestamped ]; then
        check "$name carries a timestamp, verified against the authority" \
            grep -q "^Timestamp Server Signature verification: ok" "$report"
    fi
    check_fails "$name does not verify against another certificate (report: verify-$name-stranger.txt)" \
        verify "$name-stranger" "$file" "$keys/stranger.pem"
    middle=$(($(stat -c %s "$file") / 2))
    python3 -c 'import sys; data = bytearray(open(sys.argv[1], "rb").read()); data[int(sys.argv[3])] ^= 0xFF
open(sys.argv[2], "wb").write(data)' "$file" "$work_dir/changed" "$middle"
    check_fails "$name with its byte $middle changed does not verify (report: verify-$name-changed.txt)" \
        verify "$name-changed" "$work_dir/changed" "$keys/signer.pem"
}
# password_nowhere WHAT FOLDER...: no file under the folders, the artifacts among them, holds the
# password.
password_nowhere() {
    local what="$1" found
    shift
    found=$(grep -rlF -- "$password" "$@" 2>/dev/null | tr '\n' ' ')
    check "the password appears nowhere in $what${found:+ (found in: $found)}" test -z "$found"
}

echo "== The packages built without the signing settings"
mkdir -p "$work_dir/unsigned"
python3 -m zipfile -e "$unsigned_zip" "$work_dir/unsigned"
for row in "the installer|$unsigned_installer" "the .zip's quorvanelt.exe|$work_dir/unsigned/quorvanelt.exe"; do
    IFS='|' read -r name file <<<"$row"
    size=$(signature_size "$file")
    check "$name carries no signature (certificate table: ${size:-?} bytes)" test "$size" = 0
done

echo "== The Windows build configured with a certificate, a password file and a timestamp server"
rm -rf "$build"
cmake --preset windows -B "$build" -DQZ_WERROR=ON -DQZ_SIGN_PKCS12="$keys/signer.p12" \
    -DQZ_SIGN_PASSWORD_FILE="$keys/password" -DQZ_SIGN_TIMESTAMP_URL="$timestamp_url" >"$artifacts/configure.txt" 2>&1
check "it configures (output: configure.txt)" test $? -eq 0
check "it says what signs" grep -qF -- "-- Windows executable and installer: signed with $keys/signer.p12" "$artifacts/configure.txt"
cmake --build "$build" -j "$(nproc)" >"$artifacts/build.txt" 2>&1
check "it builds (output: build.txt)" test $? -eq 0
(cd "$build" && cpack -B "$packages") >"$artifacts/cpack.txt" 2>&1
check "cpack makes the .zip and the installer (output: cpack.txt)" test $? -eq 0
installer=$(ls "$packages"/quorvanelt-*-windows-x86_64-setup.exe 2>/dev/null | head -n 1)
mkdir -p "$work_dir/signed"
python3 -m zipfile -e "$(ls "$packages"/quorvanelt-*-windows-x86_64.zip | head -n 1)" "$work_dir/signed"
check_signed installer "$installer" timestamped
check_signed zip-exe "$work_dir/signed/quorvanelt.exe" timestamped

echo "== The signed installer installed silently under Wine, in a fresh prefix without a display"
prepare_wine_for_installers
if wait_wine 180; then
    wine_run install "$installer" /S
    check "the installer ends with status 0 (status: $status)" test "$status" = 0
    installed=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/"Quorvanelt Zedeve1" 2>/dev/null | head -n 1)
    check_signed installed-exe "$installed/quorvanelt.exe" timestamped
    check_signed uninstaller "$installed/Uninstall.exe" timestamped
else
    fail "the Wine prefix is made ($(tail -n 2 "$artifacts/wineboot-log.txt"))"
fi

echo "== The password, read from its file"
password_nowhere "the build folder (CMakeCache.txt, build.ninja, CPack's files, the packages)" "$build"
password_nowhere "the outputs of the configuration, the build and cpack" "$artifacts"

echo "== The password from cpack's environment, no password file and no timestamp server configured"
cmake "$build" -DQZ_SIGN_PASSWORD_FILE= -DQZ_SIGN_TIMESTAMP_URL= >"$artifacts/configure-environment.txt" 2>&1
check "it configures (output: configure-environment.txt)" test $? -eq 0
rm -rf "$packages"
(cd "$build" && QZ_SIGN_PASSWORD="$password" cpack -G NSIS -B "$packages") >"$artifacts/cpack-environment.txt" 2>&1
check "cpack makes the installer (output: cpack-environment.txt)" test $? -eq 0
check_signed installer-environment "$(ls "$packages"/quorvanelt-*-windows-x86_64-setup.exe 2>/dev/null | head -n 1)"
password_nowhere "the build folder" "$build"
password_nowhere "the outputs" "$artifacts"

echo "== The password as a cache setting"
refused="$repo/build/windows-signing-refused"
rm -rf "$refused"
cmake --preset windows -B "$refused" -DQZ_SIGN_PKCS12="$keys/signer.p12" -DQZ_SIGN_PASSWORD="$password" \
    >"$artifacts/configure-refused.txt" 2>&1
check "the configuration stops with an error" test $? -ne 0
check "it says what to give instead" grep -q "QZ_SIGN_PASSWORD_FILE" "$artifacts/configure-refused.txt"
check "its CMakeCache.txt is written" test -f "$refused/CMakeCache.txt"
password_nowhere "that build folder, CMakeCache.txt among it" "$refused"
password_nowhere "the outputs" "$artifacts"
rm -rf "$refused"

echo "== The Windows build configured without the signing settings"
cmake "$build" -DQZ_SIGN_PKCS12= -DQZ_SIGN_PASSWORD_FILE= -DQZ_SIGN_TIMESTAMP_URL= >"$artifacts/configure-unsigned.txt" 2>&1
check "it configures (output: configure-unsigned.txt)" test $? -eq 0
said=$(grep -c "not signed" "$artifacts/configure-unsigned.txt")
check "it says once that nothing is signed (said $said times)" test "$said" = 1

if [ "$failures" -ne 0 ]; then
    echo "== $failures signing checks FAILED (artifacts: $artifacts)"
    exit 1
fi
echo "== All signing checks passed"
