#!/usr/bin/env python3
"""make_packets.py OUT.pcap: the frames the DEV9 packet classes are checked against, built by scapy."""
import sys

from scapy.all import (ARP, BOOTP, DHCP, ICMP, IP, TCP, UDP, Ether, IPOption, Raw, wrpcap)

mac_guest, mac_host = "00:04:1f:82:30:31", "02:00:00:00:00:01"
guest, host = "192.0.2.100", "192.0.2.1"


def eth():
    return Ether(src=mac_guest, dst=mac_host)


def dns_response():
    # A response whose answer names are compression pointers to the question, and one name made of a
    # label followed by a pointer.
    q = b"\x07example\x03com\x00"
    header = b"\x12\x34\x81\x80\x00\x01\x00\x02\x00\x00\x00\x00"
    question = q + b"\x00\x01\x00\x01"
    answer1 = b"\xc0\x0c\x00\x01\x00\x01\x00\x00\x2a\x30\x00\x04\xc0\x00\x02\x07"
    answer2 = b"\x03www\xc0\x0c\x00\x01\x00\x01\x00\x00\x2a\x30\x00\x04\xc0\x00\x02\x08"
    return header + question + answer1 + answer2


frames = [
    eth() / ARP(op=1, hwsrc=mac_guest, psrc=guest, pdst=host),
    eth() / IP(src=guest, dst=host, ttl=64,
               options=[IPOption(b"\x01"), IPOption(b"\x94\x04\x00\x00"), IPOption(b"\x9e\x03\x07")]) /
    UDP(sport=5000, dport=6000) / Raw(b"hello"),
    eth() / IP(src=guest, dst=host, ttl=64) / ICMP(type=8, id=0x1234, seq=7) / Raw(b"odd payload"),
    eth() / IP(src=guest, dst=host, ttl=64) /
    TCP(sport=40000, dport=80, seq=1000, flags="S", window=65535,
        options=[("MSS", 1460), ("NOP", None), ("NOP", None), ("Timestamp", (123456, 0))]),
    eth() / IP(src=guest, dst=host, ttl=64) / TCP(sport=40001, dport=80, seq=5, ack=9, flags="PA",
                                                 options=[("WScale", 7)]) / Raw(b"GET / HTTP/1.0\r\n\r\n"),
    eth() / IP(src="0.0.0.0", dst="255.255.255.255") / UDP(sport=68, dport=67) /
    BOOTP(chaddr=bytes.fromhex("00041f823031"), xid=0x01020304) /
    DHCP(options=[("message-type", "discover"), ("param_req_list", [1, 3, 6, 15]), ("max_dhcp_size", 1500),
                  ("client_id", b"\x01\x00\x04\x1f\x82\x30\x31"), ("hostname", b"ps2"),
                  ("vendor_class_id", b"SCE"), (43, b"\x01\x02\x03"), "end"]),
    eth() / IP(src="0.0.0.0", dst="255.255.255.255") / UDP(sport=68, dport=67) /
    BOOTP(chaddr=bytes.fromhex("00041f823031"), xid=0x01020305) /
    DHCP(options=[("message-type", "request"), ("requested_addr", guest), ("server_id", host), "end"]),
    eth() / IP(src=host, dst=guest, ttl=64) / UDP(sport=53, dport=5353) / Raw(dns_response()),
]
wrpcap(sys.argv[1], frames)
