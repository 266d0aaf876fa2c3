#!/usr/bin/env python3
"""Fails when an include or a CMake link points up a rank: top-level folders and the units inside them rank,
and a unit includes and links only units ranked below it (ARCHITECTURE.md, each folder's README.md).

check-layers.py [--root DIR]: checks the tree at DIR (default: the checkout holding this script) and prints
one line per fault: an include or a link that points up, two units that include each other, a unit folder
that no rank names, SDL outside the host."""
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
# The units of each top-level folder (every folder with a CMakeLists.txt), lowest first. A unit includes and
# links only units of a lower rank; two units of one rank may include each other one way, never both ways.
# The top-level folder's own name stands for its own files and CMake file; an entry naming one header (a
# library's export header) ranks that header apart from the rest of its folder.
UNIT_LAYERS = {
    "common": [["common"], ["common/emitter", "common/http", "common/image", "common/r5900"]],
    "sdk": [["sdk/host/game_module"], ["sdk"]],
    "iop": [
        ["iop/bridge", "iop/cpu", "iop/host_files", "iop/translator"],
        ["iop/kernel", "iop/rpc_services"],
        ["iop/services", "iop/sif", "iop/cdvd"],
        ["iop/emulator"],
        ["iop/registry"],
        ["iop"],
    ],
    "setup": [["setup/catalogue", "setup/texts", "setup/power"], ["setup/disc/chd", "setup/archive"], ["setup/disc"],
              ["setup/copy"], ["setup/records"], ["setup/jobs"], ["setup/process"], ["setup/build"],
              ["setup/prepare"], ["setup/model"], ["setup/view"], ["setup/browser"], ["setup/ui", "setup/driver"],
              ["setup"]],
    "GS": [
        ["GS/GSLocalMemory", "GS/GSDump", "GS/ImGuiManager/Textures", "GS/Renderers/Vulkan/Memory"],
        ["GS/GSUtil", "GS/GSDumpReplayer"],
        ["GS/GSState", "GS/Renderers/SW/Data"],
        ["GS/Renderers/Common", "GS/Renderers/SW/GSTextureCacheSW", "GS/Renderers/SW/Scanline"],
        ["GS/GSCapture", "GS/ImGuiManager", "GS/Renderers/SW/JIT", "GS/Renderers/HW/GSTextureCache"],
        ["GS/GSRenderer", "GS/Renderers/SW/Rasterizer", "GS/Renderers/Vulkan"],
        ["GS/Renderers/SW/GSRendererSW", "GS/Renderers/HW/GSRendererHW", "GS/Renderers/DX11"],
        ["GS/Renderers/DX12"],
        ["GS/GS"],
        ["GS/Renderers/SW", "GS/Renderers/HW", "GS/Renderers", "GS"],
    ],
    "spu2": [["spu2/qor_spu2.h"], ["spu2/instance"], ["spu2/dma"], ["spu2/voices"], ["spu2/mixer", "spu2/registers"],
             ["spu2/clock"], ["spu2"]],
    "core": [["core/FW", "core/debug/disassembler", "core/MTGS", "core/audio", "core/vu", "core/ee/state", "core/ee/elf", "core/x86/blocks", "core/x86/regalloc", "core/StateWrapper",
              "core/Input", "core/SaveState", "core/cdvd/images", "core/USB/backends"],
             ["core/iop/state"],
             ["core/GSHotkeys", "core/GSPrivRegs", "core/vu/recompiler", "core/ee/vtlb", "core/SIO/Pad",
              "core/SIO/Memcard", "core/debug/trace"],
             ["core/x86/analysis", "core/GameDatabase", "core/RemoteAccess", "core/Input/Bindings"],
             ["core/Patch", "core/Recording"],
             ["core/Gif", "core/ee/memory", "core/VMManager", "core/PerformanceMetrics"],
             ["core/iop/memory", "core/SIO/MemcardSwap"], ["core/debug/symbols"], ["core/debug/interfaces"], ["core/debug/expressions"], ["core/debug/breakpoints"],
             ["core/iop/console", "core/iop/ps1"], ["core/iop/bios"], ["core/iop/interpreter"],
             ["core/GifDma", "core/ee/dmac", "core/ee/cache"], ["core/ee/counters", "core/ee/sif", "core/ee/ipu", "core/vu_glue"], ["core/vif", "core/debug/cpus", "core/debug/vutrace"], ["core/ee/hw", "core/ee/spr", "core/vu1_thread", "core/iop/counters", "core/iop/dma", "core/iop/pgif", "core/iop/mdec"],
             ["core/ee/interpreter", "core/iop/hw", "core/iop/recompiler", "core/SIO/Ports", "core/SPU2", "core/USB"], ["core/ee/machine", "core/x86/recompiler", "core/ee/freeze", "core/iop/machine", "core/SaveStateZip"], ["core/ee/gif", "core/SaveStateSlots"], ["core/Hotkeys"], ["core/cdvd"],
             ["core/DEV9/packets", "core/DEV9/speed"], ["core/DEV9/ata", "core/DEV9/flash", "core/DEV9/servers", "core/DEV9/sessions"], ["core/DEV9/smap"], ["core/DEV9/adapters"], ["core/DEV9"], ["core/ImGui", "core/GameList"], ["core/Achievements"], ["core/ImGui/fullscreen_state"], ["core/ImGui/widgets"], ["core/FullscreenUI"], ["core/ImGui/settings"], ["core/VMBoot"],
             ["core", "core/debug", "core/ee", "core/x86", "core/SIO", "core/iop"]],
    "runtime": [
        ["runtime/base"],
        ["runtime/vucpu", "runtime/sound", "runtime/gscpu", "runtime/elf", "runtime/kernel"],
        ["runtime/hw", "runtime/syscalls", "runtime/iop_link"],
        ["runtime/memory"],
        ["runtime/gs_link", "runtime/module", "runtime/sdk/frame"],
        ["runtime/sdk/dma", "runtime/sdk/fio", "runtime/sdk/gs", "runtime/sdk/heapmath", "runtime/sdk/ipu",
         "runtime/sdk/libc", "runtime/sdk/mc", "runtime/sdk/memstr", "runtime/sdk/mpeg", "runtime/sdk/packets",
         "runtime/sdk/pad", "runtime/sdk/sif", "runtime/sdk/sound", "runtime/sdk/vu0"],
        ["runtime/sdk/cdvd", "runtime/sdk/font", "runtime/sdk/reent", "runtime/sdk/rpc", "runtime/sdk/stdio"],
        ["runtime/sdk"],
        ["runtime/core"],
        ["runtime"],
    ],
    "vubridge": [["vubridge/qor_vu.h", "vubridge/shim"], ["vubridge/xgkick"], ["vubridge/instance"], ["vubridge"]],
    "gsbridge": [["gsbridge"]],
    "net": [["net/datagrams", "net/transport", "net/settings", "net/upnp"],
            ["net/frames", "net/start_records", "net/messages"], ["net/session", "net/start_model"],
            ["net/lobby", "net/game_start", "net/desync", "net/exchange", "net/start_view"], ["net"]],
    "host": [
        ["host/base", "host/devices/audio", "host/devices/audio_stream", "host/devices/binding", "host/devices/input"],
        ["host/devices/gs", "host/devices/spu2", "host/devices/vu", "host/diag"],
        ["host/game", "host/window"],
        ["host/app"],
        ["host/platform", "host/screens", "host/links/runtime", "host/links/runtime_none", "host/links/setup_none",
         "host/links/setup_screens_none"],
        ["host/links/setup_screens"],
        ["host/links/setup"],
        ["host/devices", "host/links", "host"],
    ],
    "tools": [["tools/pipeline/gen_hostfns", "tools/kiro_recomp", "tools/gs_demo", "tools/gsdump", "tools/core_iop", "tools/dev9_ata_probe", "tools/core_disasm", "tools/fsui"], ["tools"]],
}
# The one ring the ownership needs: PS2Runtime owns the SDK states and every handler takes the runtime, so
# runtime/core and these units (runtime/sdk with each of its units) include each other.
RING_HUB = "runtime/core"
RING = ["runtime/sdk", "runtime/module", "runtime/iop_link", "runtime/gs_link"]
# Folders that targets put on the include path besides the root.
INCLUDE_ROOTS = ["", "host", "sdk/host"]
SOURCES = (".h", ".hpp", ".c", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Outside libraries that only the named top-level folders may include: windows belong to the host.
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)
HOST_ONLY = {"SDL": ["host", "tools"]}
# The one unit of the core that reaches SDL: its input source, created only by a VM's input update, so the
# graphics library never starts SDL's joystick subsystem beside the host's.
SDL_IN_CORE = ["core/Input/SDLInputSource.cpp", "core/Input/SDLInputSourceTexts.cpp"]
# CMake: the targets a folder defines and the libraries a target links.
TARGET = re.compile(r'^\s*(?:add_library|add_executable|qor_runtime_unit|qor_host_unit)\(\s*([A-Za-z0-9_.-]+)', re.M)
LINK = re.compile(r'^\s*target_link_libraries\(\s*([A-Za-z0-9_.-]+)([^)]*)\)', re.M)


def rank(table, path):
    best = None
    for level, names in enumerate(table):
        for name in names:
            if (path == name or path.startswith(name + "/")) and (best is None or len(name) > len(best[1])):
                best = (level, name)
    return best


def unit_of(path):
    """The ranked unit a file or folder belongs to, with its top-level layer and its rank inside it."""
    top = path.split("/")[0]
    layer = rank(LAYERS, path)
    if layer is None:
        return None
    inner = rank(UNIT_LAYERS.get(top, []), path)
    return (layer[0], inner[0] if inner else 0, inner[1] if inner else top)


def in_ring(unit):
    return any(unit == m or unit.startswith(m + "/") for m in RING)


def ring_allows(a, b):
    return (a == RING_HUB and in_ring(b)) or (b == RING_HUB and in_ring(a))


def points_up(mine, theirs):
    """The fault text when the unit mine may not reach the unit theirs, else None."""
    if theirs[0] > mine[0]:
        return f"the higher layer {theirs[2].split('/')[0]}/"
    same_top = mine[2].split("/")[0] == theirs[2].split("/")[0]
    if same_top and theirs[1] > mine[1] and not ring_allows(mine[2], theirs[2]):
        return f"the higher unit {theirs[2]}"
    return None


def resolve(root, source, name):
    for base in [source.parent] + [root / r for r in INCLUDE_ROOTS]:
        candidate = (base / name).resolve()
        if candidate.is_file() and candidate.is_relative_to(root):
            return candidate.relative_to(root).as_posix()
    return None


def unranked_units(root):
    faults = []
    for top, table in UNIT_LAYERS.items():
        named = {name for names in table for name in names}
        for cmake in sorted((root / top).rglob("CMakeLists.txt")) if (root / top).is_dir() else []:
            folder = cmake.parent.relative_to(root).as_posix()
            if folder not in named:
                faults.append(f"{folder}/: a unit that no rank of {top}/ names")
    return faults


def check_includes(root):
    faults, ties = [], {}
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
                        if name.startswith(library) and top not in users and own not in SDL_IN_CORE:
                            faults.append(f"{own}: includes <{name}>, which only {', '.join(users)}/ may use")
                mine = unit_of(own)
                for name in INCLUDE.findall(text):
                    target = resolve(root, source, name)
                    theirs = unit_of(target) if target else None
                    if not theirs or theirs[2] == mine[2]:
                        continue
                    up = points_up(mine, theirs)
                    if up:
                        faults.append(f"{own}: includes {target} of {up}")
                    ties.setdefault((mine[2], theirs[2]), f"{own} includes {target}")
    for (a, b), why in sorted(ties.items()):
        back = ties.get((b, a))
        if a < b and back and not ring_allows(a, b):
            faults.append(f"{a} and {b} include each other: {why}; {back}")
    return faults


def check_links(root):
    """Each CMake target's link line names only targets of its own rank or below."""
    owner, links = {}, []
    for cmake in sorted(root.rglob("CMakeLists.txt")):
        folder = cmake.parent.relative_to(root).as_posix()
        if folder == "." or unit_of(folder) is None:
            continue
        text = re.sub(r"#[^\n]*", "", cmake.read_text(encoding="utf-8", errors="replace"))
        for target in TARGET.findall(text):
            owner[target] = folder
        for target, libraries in LINK.findall(text):
            links.append((folder, target, libraries.split()))
    linked = {}
    for folder, target, libraries in links:
        linked.setdefault(target, []).extend(library for library in libraries if library in owner)

    def effective(library, seen=()):
        # A top-level folder's library that gathers its units (qor_runtime, qor_host, iop) ranks with the
        # highest unit it gathers.
        unit = unit_of(owner[library])
        if "/" in owner[library] or library in seen:
            return unit
        members = [effective(m, seen + (library,)) for m in linked.get(library, [])
                   if owner[m].split("/")[0] == owner[library] and owner[m] != owner[library]]
        return max(members, key=lambda u: (u[0], u[1])) if members else unit

    faults = []
    for folder, target, libraries in links:
        mine = unit_of(owner.get(target, folder))
        for library in libraries:
            if library not in owner or owner[library] == owner.get(target, folder):
                continue
            up = points_up(mine, effective(library))
            if up:
                faults.append(f"{folder}/CMakeLists.txt: {target} links {library} of {up}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent, type=pathlib.Path)
    root = parser.parse_args().root.resolve()
    faults = unranked_units(root) + check_includes(root) + check_links(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the ranks", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
