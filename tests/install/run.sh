#!/usr/bin/env bash
# Installs the default build into a temporary prefix and runs what it
# installed: exactly bin/vesk_check and bin/vesk_listen_client, and the
# installed vesk_check passes, run directly and through the listen client,
# from a directory outside the tree.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset default >/dev/null
cmake --build --preset default --target vesk_check vesk_listen_client
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build/default --prefix "$prefix/usr"

installed=$(cd "$prefix/usr" && find . -type f -o -type l | sort | tr '\n' ' ')
if [ "$installed" != "./bin/vesk_check ./bin/vesk_listen_client " ]; then
    echo "install: expected bin/vesk_check and bin/vesk_listen_client, got: $installed" >&2
    exit 1
fi

status=0
(cd / && "$prefix/usr/bin/vesk_check" 2>"$prefix/report") || status=$?
last=$(tail -n 1 "$prefix/report")
if [ "$status" -ne 0 ] || [ "$last" != "All 29 tests passed." ]; then
    cat "$prefix/report" >&2
    echo "install: the installed vesk_check exited $status, last line '$last'" >&2
    exit 1
fi

status=0
(cd / && "$prefix/usr/bin/vesk_listen_client" --all "$prefix/usr/bin/vesk_check" 2>"$prefix/client") || status=$?
last=$(tail -n 1 "$prefix/client")
if [ "$status" -ne 0 ] || [ "$last" != "All 29 tests passed." ]; then
    cat "$prefix/client" >&2
    echo "install: the installed vesk_listen_client exited $status, last line '$last'" >&2
    exit 1
fi
echo "install: bin/vesk_check and bin/vesk_listen_client installed; both runs passed"
