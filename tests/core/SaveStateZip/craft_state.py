#!/usr/bin/env python3
"""Lists or damages a save-state zip for the container's tests.

craft_state.py list IN                      names in order with their zip method
craft_state.py CASE IN OUT [ARG]            writes a changed copy:
  tag NAME        one byte of the section tag NAME in the internal structures altered
  drop NAME       the entry NAME left out
  short NAME      the entry NAME cut to half its length
  version HEX     the version number replaced
  version4        a version entry of its 4-byte number only
  replace NAME F  the entry NAME replaced by the bytes of file F
  zstd NAME       the entry NAME written as a Zstandard entry (method 93), compressed by the zstd tool
  grow NAME       the entry NAME padded with zeros to one byte more than the 64 MiB capture buffer, deflated
"""
import binascii
import struct
import subprocess
import sys
import zipfile

INTERNALS = "ZAMRIX Internal Structures.dat"
VERSION = "ZAMRIX Savestate Version.id"
CAPTURE_BUFFER = 0x4000000


def entries(path):
    with zipfile.ZipFile(path) as z:
        return [(i, z.read(i.filename)) for i in z.infolist()]


def write(path, items):
    with zipfile.ZipFile(path, "w") as z:
        for info, data in items:
            z.writestr(info, data, compress_type=info.compress_type)


# Where the method, CRC and uncompressed size sit in a local header and in a central directory entry, and
# where the name's length and the name are.
LOCAL = (b"PK\x03\x04", 26, 30, 8, 14, 22)
CENTRAL = (b"PK\x01\x02", 28, 46, 10, 16, 24)


def mark_zstd(path, name, raw_size, raw_crc):
    # zipfile cannot write method 93: the entry is stored with compressed bytes, then its headers are patched.
    data = bytearray(open(path, "rb").read())
    encoded = name.encode()
    for signature, name_len_at, name_at, method_at, crc_at, size_at in (LOCAL, CENTRAL):
        at = data.find(signature)
        while at >= 0:
            name_len = struct.unpack_from("<H", data, at + name_len_at)[0]
            if data[at + name_at:at + name_at + name_len] == encoded:
                struct.pack_into("<H", data, at + method_at, 93)
                struct.pack_into("<I", data, at + crc_at, raw_crc)
                struct.pack_into("<I", data, at + size_at, raw_size)
            at = data.find(signature, at + 4)
    open(path, "wb").write(bytes(data))


def main():
    case = sys.argv[1]
    if case == "list":
        for info, _ in entries(sys.argv[2]):
            print(info.filename, info.compress_type)
        return
    src, dst = sys.argv[2], sys.argv[3]
    arg = sys.argv[4] if len(sys.argv) > 4 else None
    items = entries(src)
    out = []
    zstd_raw = None
    for info, data in items:
        name = info.filename
        if case == "tag" and name == INTERNALS:
            tag = arg.encode().ljust(32, b"\0")
            at = data.find(tag)
            assert at >= 0, "tag not found"
            data = data[:at] + bytes([data[at] ^ 1]) + data[at + 1:]
        elif case == "drop" and name == arg:
            continue
        elif case == "short" and name == arg:
            data = data[: len(data) // 2]
        elif case == "version" and name == VERSION:
            data = struct.pack("<I", int(arg, 16)) + data[4:]
        elif case == "version4" and name == VERSION:
            data = data[:4]
        elif case == "replace" and name == arg:
            data = open(sys.argv[5], "rb").read()
        elif case == "grow" and name == arg:
            data = data + bytes(CAPTURE_BUFFER + 1 - len(data))
            info.compress_type = zipfile.ZIP_DEFLATED
        elif case == "zstd" and name == arg:
            zstd_raw = data
            data = subprocess.run(["zstd", "-q", "-c", "-3"], input=data, stdout=subprocess.PIPE, check=True).stdout
            info.compress_type = zipfile.ZIP_STORED
        out.append((info, data))
    write(dst, out)
    if zstd_raw is not None:
        mark_zstd(dst, arg, len(zstd_raw), binascii.crc32(zstd_raw))


if __name__ == "__main__":
    main()
