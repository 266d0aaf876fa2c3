#!/bin/sh
# Runs a program in a network namespace of its own that has only loopback, so that nothing it sends (a router
# discovery, say) leaves the machine. Exit 77 (skipped) where namespaces are not available.
if [ -z "$QOR_LOOPBACK_NAMESPACE" ]; then
    unshare -rn true 2>/dev/null || { echo "skipped: network namespaces are not available here"; exit 77; }
    QOR_LOOPBACK_NAMESPACE=1 exec unshare -rn sh "$0" "$@"
fi
ip link set lo up || exit 1
exec "$@"
