#!/usr/bin/env python3
"""Fails when a file includes a folder of a higher layer: layers point one way (ARCHITECTURE.md).

check-layers.py [--root DIR]: checks the tree at DIR (default: the checkout holding this script) and prints
one line per upward include."""
import argparse
import pathlib
import re
import sys

# Top-level folders, lowest layer first; a folder may include its own layer and those below it.
LAYERS = [
    ["common", "sdk"],
    ["iop", "setup", "GS", "spu2"],
    ["core", "runtime"],
    ["gsbridge", "vubridge", "net"],
    ["host"],
    ["tools"],
]
# Units inside a top-level folder, lowest first, where they stack.
UNIT_LAYERS = {
    "iop": [
        ["iop/bridge", "iop/cpu", "iop/host_files", "iop/translator"],
        ["iop/kernel", "iop/rpc_services"],
        ["iop/services", "iop/sif", "iop/cdvd"],
        ["iop/emulator"],
        ["iop/registry"],
    ],
    "setup": [["setup/catalogue", "setup/texts", "setup/power"], ["setup/disc/chd", "setup/archive"], ["setup/disc"], ["setup/copy"],
              ["setup/records"], ["setup/jobs"], ["setup/process"], ["setup/build"], ["setup/prepare"], ["setup/model"],
              ["setup/view"], ["setup/browser"], ["setup/ui", "setup/driver"]],
    "net": [["net/datagrams", "net/transport", "net/settings", "net/upnp"], ["net/frames", "net/start_records", "net/messages"],
            ["net/session", "net/start_model"], ["net/lobby", "net/game_start", "net/desync", "net/exchange", "net/start_view"]],
}
# Folders that targets put on the include path besides the root.
INCLUDE_ROOTS = ["", "host", "sdk/host"]
SOURCES = (".h", ".hpp", ".c", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Outside libraries that only the named top-level folders may include: windows belong to the host.
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)
HOST_ONLY = {"SDL": ["host", "tools"]}


def rank(table, path):
    best = None
    for level, names in enumerate(table):
        for name in names:
            if (path == name or path.startswith(name + "/")) and (best is None or len(name) > len(best[1])):
                best = (level, name)
    return best


def resolve(root, source, name):
    for base in [source.parent] + [root / r for r in INCLUDE_ROOTS]:
        candidate = (base / name).resolve()
        if candidate.is_file() and candidate.is_relative_to(root):
            return candidate.relative_to(root).as_posix()
    return None


def check(root):
    faults = []
    for top_names in LAYERS:
        for top in top_names:
            folder = root / top
            if not folder.is_dir():
                continue
            for source in sorted(folder.rglob("*")):
                if source.suffix not in SOURCES or not source.is_file():
                    continue
                own = source.relative_to(root).as_posix()
                text = source.read_text(encoding="utf-8", errors="replace")
                for name in SYSTEM_INCLUDE.findall(text):
                    for library, users in HOST_ONLY.items():
                        if name.startswith(library) and top not in users:
                            faults.append(f"{own}: includes <{name}>, which only {', '.join(users)}/ may use")
                for name in INCLUDE.findall(text):
                    target = resolve(root, source, name)
                    if target is None:
                        continue
                    mine, theirs = rank(LAYERS, own), rank(LAYERS, target)
                    if theirs and theirs[0] > mine[0]:
                        faults.append(f"{own}: includes {target} of the higher layer {theirs[1]}/")
                        continue
                    units = UNIT_LAYERS.get(own.split("/")[0])
                    if units and target.split("/")[0] == own.split("/")[0]:
                        mine_u, theirs_u = rank(units, own), rank(units, target)
                        if mine_u and theirs_u and theirs_u[0] > mine_u[0]:
                            faults.append(f"{own}: includes {target} of the higher unit {theirs_u[1]}/")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent, type=pathlib.Path)
    root = parser.parse_args().root.resolve()
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) point up a layer", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
