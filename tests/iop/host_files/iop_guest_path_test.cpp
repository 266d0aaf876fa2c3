/*
 * Runs tables of guest paths through three functions: one splits a path into device and rest, one
 * derives a module name, and one maps a path to a host path below a device folder. The rows pin
 * down spelling rules and refusals; no file is opened.
 */
#include "iop/host_files/iop_guest_path.h"

#include <gtest/gtest.h>

using namespace kiro::iop;

TEST(IopGuestPath, ParsesDevicesAndCleansTheRest) {
    struct Case {
        const char* path;
        int32_t kind;
        const char* device;
        const char* rest;
    };
    // A ";1" at the end is cut, while ";B" and a bare ";" stay part of the name. A path without a
    // device goes to cdrom0. "C:\" makes a native path whose rest is left as written, but "C:x" is
    // refused like an unknown device.
    const Case cases[] = {
        {"HOST0:Data\\File.bin;1", path_kind::host, "host0", "Data/File.bin"},
        {"host:/a/b", path_kind::host, "host", "a/b"},
        {"cdrom0:\\MOVIE\\OPEN.PSS;1", path_kind::cdrom, "cdrom0", "MOVIE/OPEN.PSS"},
        {"cdrom:A;B", path_kind::cdrom, "cdrom", "A;B"},
        {"cdrom0:FILE;", path_kind::cdrom, "cdrom0", "FILE;"},
        {"DATA/X.BIN", path_kind::cdrom, "cdrom0", "DATA/X.BIN"},
        {"mc0:SAVE/x", path_kind::memory_card, "mc0", "SAVE/x"},
        {"Rom0:ROMVER", path_kind::rom, "rom0", "ROMVER"},
        {"C:\\Games\\x.bin", path_kind::native, "native", "C:\\Games\\x.bin"},
        {"C:x", path_kind::none, "", ""},
        {"net:x", path_kind::none, "", ""},
        {"mc1:x", path_kind::none, "", ""},
        {"", path_kind::none, "", ""},
    };
    for (const Case& c : cases) {
        const IopGuestPath p = parse_iop_guest_path(c.path);
        EXPECT_EQ(p.kind, c.kind) << c.path;
        EXPECT_EQ(p.device, c.device) << c.path;
        EXPECT_EQ(p.rest, c.rest) << c.path;
    }
}

TEST(IopGuestPath, ModuleNames) {
    EXPECT_EQ(iop_module_name_for_path("host0:MODULES/LIBSD.IRX"), "libsd");
    EXPECT_EQ(iop_module_name_for_path("cdrom0:\\IRX\\SIO2MAN.IRX;1"), "sio2man");
    // With nothing before the extension, the extension is kept so that the name is not empty.
    EXPECT_EQ(iop_module_name_for_path("host0:.irx"), ".irx");
    EXPECT_EQ(iop_module_name_for_path("net:x.irx"), "");
}

// Folders are the system's bytes, whatever characters their names hold.
TEST(IopGuestPath, TranslationStaysInsideTheDeviceFolders) {
    const IopDeviceFolders folders{"/g/host", "/g/cd", "/g/m\xc3\xa9"};
    struct Case {
        const char* path;
        const char* host; // null: refused
    };
    // ".." is resolved within the part after the device: "a/../b" becomes "b", while "a/../../b"
    // climbs one level above the folder and is refused.
    const Case cases[] = {
        {"host0:a/../b", "/g/host/b"},
        {"host0:", "/g/host"},
        {"host0:a/..", "/g/host"},
        {"cdrom0:\\DATA\\A.BIN;1", "/g/cd/DATA/A.BIN"},
        {"mc0:BASLUS/icon.sys", "/g/m\xc3\xa9/BASLUS/icon.sys"},
        {"host0:../secret", nullptr},
        {"host0:a/../../b", nullptr},
        {"cdrom0:DATA/../../../etc/passwd", nullptr},
        {"C:\\Games\\x.bin", nullptr}, // a native path would name any host file
        {"rom0:ROMVER", nullptr},
        {"net:x", nullptr},
    };
    for (const Case& c : cases) {
        // Starts with a value so that a refusal is seen to clear it, not just to leave it alone.
        std::filesystem::path out = "stale";
        EXPECT_EQ(translate_iop_host_path(c.path, folders, out), c.host != nullptr) << c.path;
        EXPECT_EQ(out.string(), c.host ? c.host : "") << c.path;
    }
    std::filesystem::path out;
    EXPECT_FALSE(translate_iop_host_path("host0:x", IopDeviceFolders{}, out)) << "no host folder";
}
