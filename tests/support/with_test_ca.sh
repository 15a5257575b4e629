#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# with_test_ca.sh PROGRAM [ARGUMENTS...]
#
# Runs PROGRAM with a certificate authority of its own that only it trusts: makes the authority
# and server certificates in a temporary folder, then runs PROGRAM in a private mount namespace
# where the system's CA bundle is a copy of it with the test authority added. The machine's own
# trust store is never touched. PROGRAM finds in BRISOLT_TEST_TLS the folder with, each a server
# certificate followed by its key, for 127.0.0.1:
#   trusted.pem    signed by the trusted test authority
#   untrusted.pem  signed by another authority, trusted nowhere
#   expired.pem    signed by the trusted authority, no longer valid
#   otherhost.pem  signed by the trusted authority, for the host other.invalid only
# Where no namespace can be made, PROGRAM runs with BRISOLT_TEST_TLS_SKIP holding the reason.
set -eu

bundle=/etc/ssl/certs/ca-certificates.crt
dir=$(mktemp -d "${TMPDIR:-/tmp}/brisolt-tls.XXXXXX")
trap 'rm -rf "$dir"' EXIT
here=$(pwd)
cd "$dir"

quiet() { "$@" >log 2>&1 || { cat log >&2; exit 1; }; }
new_key() { quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1"; }
authority() {  # NAME
    new_key "$1.key"
    quiet openssl req -x509 -new -key "$1.key" -subj "/CN=Brisolt $1" -days 2 -out "$1.crt"
}
server() {  # NAME AUTHORITY DAYS SUBJECT_ALT_NAME
    new_key "$1.key"
    quiet openssl req -new -key "$1.key" -subj "/CN=${4#*:}" -out "$1.csr"
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\n' "$4" >"$1.ext"
    # -1 days: valid until a day before it was made, so expired at once.
    quiet openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial \
        -days "$3" -extfile "$1.ext" -out "$1.crt"
    cat "$1.crt" "$1.key" >"$1.pem"
}

authority test-ca
authority other-ca
server trusted test-ca 2 IP:127.0.0.1
server untrusted other-ca 2 IP:127.0.0.1
server expired test-ca -1 IP:127.0.0.1
server otherhost test-ca 2 DNS:other.invalid
{ cat "$bundle" 2>/dev/null || true; cat test-ca.crt; } >bundle.crt
cd "$here"

# Root makes the namespace itself; anyone else through a user namespace of their own.
inner='if mount --bind "$1" "$2"; then shift 2; exec "$@"; fi
    shift 2
    exec env -u BRISOLT_TEST_TLS BRISOLT_TEST_TLS_SKIP="the CA bundle cannot be replaced (mount)" "$@"'
status=0
if [ ! -f "$bundle" ]; then
    BRISOLT_TEST_TLS_SKIP="no CA bundle at $bundle to put the test authority in" "$@" || status=$?
elif unshare -m --propagation private true 2>/dev/null; then
    BRISOLT_TEST_TLS="$dir" unshare -m --propagation private \
        sh -c "$inner" sh "$dir/bundle.crt" "$bundle" "$@" || status=$?
elif unshare -rm --propagation private true 2>/dev/null; then
    BRISOLT_TEST_TLS="$dir" unshare -rm --propagation private \
        sh -c "$inner" sh "$dir/bundle.crt" "$bundle" "$@" || status=$?
else
    BRISOLT_TEST_TLS_SKIP="no private mount namespace can be made here (unshare -m)" "$@" ||
        status=$?
fi
exit "$status"
