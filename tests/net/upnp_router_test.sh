#!/bin/sh
# A UPnP router of the test's own: miniupnpd in a network namespace of its own, linked to the probe's namespace
# by a virtual cable (the two cannot share one namespace: both answer on the discovery port). Its outside
# address must look public to it; nothing leaves the namespaces.
# upnp_router_test.sh PROBE MINIUPNPD; exit 77 (skipped) where namespaces or the router are not available.
probe=$1
router=$2
if [ "$1" = "--router" ]; then
    work=$2
    until ip link show lan0 >/dev/null 2>&1 && ip link show wan0 >/dev/null 2>&1; do sleep 0.05; done
    ip link set lo up
    ip addr add 192.168.77.1/24 dev lan0
    ip addr add 11.22.33.1/24 dev wan0
    ip link set lan0 up
    ip link set wan0 up
    ip route add 239.0.0.0/8 dev lan0
    # The chains the router fills with its forwarding rules.
    nft -f - <<RULES
table inet qor_upnp {
    chain forward { type filter hook forward priority 0; policy accept; jump qor_forward; }
    chain qor_forward { }
    chain prerouting { type nat hook prerouting priority -100; policy accept; jump qor_prerouting; }
    chain qor_prerouting { }
    chain postrouting { type nat hook postrouting priority 100; policy accept; jump qor_postrouting; }
    chain qor_postrouting { }
}
RULES
    exec "$3" -f "$work/miniupnpd.conf" -d -P "$work/pid"
fi
[ -x "$router" ] || { echo "skipped: no $router (scripts/install-deps.sh installs it)"; exit 77; }
command -v nft >/dev/null || { echo "skipped: no nft (scripts/install-deps.sh installs it)"; exit 77; }
if [ -z "$QOR_UPNP_NAMESPACE" ]; then
    unshare -rn true 2>/dev/null || { echo "skipped: network namespaces are not available here"; exit 77; }
    QOR_UPNP_NAMESPACE=1 exec unshare -rn sh "$0" "$@"
fi
set -e
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi; rm -rf "$work"' EXIT
ip link set lo up
ip link add lan1 type veth peer name lan0
ip link add wan1 type veth peer name wan0
ip addr add 192.168.77.2/24 dev lan1
ip link set lan1 up
ip link set wan1 up
ip route add 239.0.0.0/8 dev lan1
"$probe" 7877 none
cat > "$work/miniupnpd.conf" <<CONF
ext_ifname=wan0
listening_ip=lan0
port=0
upnp_table_name=qor_upnp
upnp_nat_table_name=qor_upnp
upnp_forward_chain=qor_forward
upnp_nat_chain=qor_prerouting
upnp_nat_postrouting_chain=qor_postrouting
enable_upnp=yes
enable_natpmp=no
secure_mode=no
system_uptime=yes
uuid=3a1f0c52-7e8b-4d3e-9a41-5c2b8f6d0e11
allow 1024-65535 0.0.0.0/0 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
unshare -n sh "$0" --router "$work" "$router" >"$work/log" 2>&1 &
pid=$!
sleep 0.2
ip link set lan0 netns "$pid"
ip link set wan0 netns "$pid"
tries=0
until [ -s "$work/pid" ]; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || { cat "$work/log"; echo "the router did not start"; exit 1; }
    sleep 0.05
done
"$probe" 1000 refused || { grep -iv "ssdp\|^[A-Z0-9.-]*:\|^$" "$work/log" | tail -40; exit 1; }
"$probe" 7877 || { grep -iv "ssdp\|^[A-Z0-9.-]*:\|^$" "$work/log" | tail -40; exit 1; }
