/*
 * Drives load_game_module with real files: ready-made fixture libraries, damaged copies of the
 * valid one, and a temporary folder with a manifest. Refusals run in the test process itself and
 * are judged by their error text and by the absence of a runtime slot afterwards. Successful loads
 * run inside EXPECT_EXIT, where a distinct exit code marks the check that failed and the child's
 * stderr is matched against a pattern. This split keeps the test process free of a module, which
 * the refusal checks and the "no game module loaded" tests depend on.
 */
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "runtime/module/game_module_loader.h"
#include "runtime/module/host_function_table.h"
#include "runtime/module/iop_native.h"
#include "runtime/module/module_library.h"
#include "runtime/core/ps2_runtime.h"
#include "tests/support/temp_dir.h"
#include "common/Sha256Digest.h"

namespace fs = std::filesystem;

namespace {

// Each kind is a folder of its own holding a library under the same file name, so a new case needs
// a new folder rather than a new name.
std::string fixture(const char* kind) {
    return std::string(QOR_TEST_MODULE_DIR) + "/" + kind + "/" + kGameModuleFileName;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error, so callers that need the content must check its size.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OpenGameModule, RefusesBrokenLibrariesWithTheirText) {
    struct Case {
        const char* kind;
        std::string expect; // after the library path
    };
    const std::string iop = ": E58 the game module's IOP descriptor is not usable: ";
    // Each fixture is expected to fail on one rule, and the numbers show the edge. The code range
    // is half open, so 0x01000000 is the first address outside it. 0x00100002 lies inside the
    // range but is not a multiple of 4. Entry pc 4352 is 0x1100, and 1048576 bytes is half of the
    // 2097152 that are needed.
    const Case cases[] = {
        {"no_export", " does not export qor_game_module_v1"},
        {"null_entry", " returned no module entry"},
        {"null_functions", " returned no module entry"}, // before the version check
        {"abi_entry_size", " has ABI version 3 (entry size 40), this program needs 3 (entry size 32)"},
        {"abi_version", " has ABI version 4 (entry size 32), this program needs 3 (entry size 32)"},
        {"null_slot", " has no runtime slot to bind (null bind)"},
        {"empty_table", " has an empty function table"},
        {"iop_size", iop + "struct size 64, this program needs 72"},
        {"iop_missing", iop + "a name, entry pcs or run function is missing"},
        {"iop_ram", iop + "it was translated for 1048576 bytes of IOP RAM, not 2097152"},
        {"iop_range", iop + "its code range is empty, unaligned or outside IOP RAM"},
        {"iop_entry", iop + "entry pc 4352 is outside its code range"},
        {"bad_address", ": E58 the game module's function table is not usable: entry 3 has address 0x01000000, "
                        "not a word of guest code [0x00000000, 0x01000000)"},
        {"bad_alignment", ": E58 the game module's function table is not usable: entry 3 has address "
                          "0x00100002, not a word of guest code [0x00000000, 0x01000000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = fixture(c.kind);
        std::string error;
        EXPECT_FALSE(load_game_module(path, error));
        // The whole text is compared, so a change of wording in the loader has to be made in the
        // table above as well.
        EXPECT_EQ(error, path + c.expect);
        EXPECT_EQ(loaded_runtime_slot(), nullptr); // a refusal leaves no state
    }
    // The iop_ cases are refused because of their descriptor, and none of them may leave it
    // installed.
    EXPECT_EQ(installed_iop_native(), nullptr);
}

TEST(OpenGameModule, ShortOrMissingFilesCannotLoad) {
    const qor_test::TempDir tmp;
    const fs::path& dir = tmp.path();
    const std::string shortFile = (dir / "short.so").string();
    {
        // The inner block closes the stream, so the four bytes are on disk before the load below.
        std::ofstream out(shortFile, std::ios::binary);
        // The literal is split because a hex escape takes in every hex digit that follows: written
        // in one piece, the E of ELF would become part of the escape.
        out << "\x7F"
               "ELF";
    }
    for (const std::string& path : {shortFile, (dir / "absent.so").string()}) {
        std::string error;
        EXPECT_FALSE(load_game_module(path, error));
        // rfind with position 0 is a test for a prefix. Only the start is fixed here; what follows
        // the path is the reason for the failure, which the two files need not share.
        EXPECT_EQ(error.rfind("cannot load " + path + ": ", 0), 0u) << error;
    }
}

// A copy of the valid fixture with a change; the offset of its first data relocation is found by its headers.
std::string valid_bytes() {
    return read_file(fixture("valid"));
}
// Walks the program headers to PT_DYNAMIC and takes the DT_RELA entry from the dynamic table
// there. Returns 0 when there is none, which the caller must check. The bytes must be an intact
// 64-bit ELF file, because the offsets found in it are followed as they stand.
size_t first_relocation_offset(const std::string& b) {
    Elf64_Ehdr h;
    // The structures are copied out with memcpy because a position in a string has no guaranteed
    // alignment for them.
    std::memcpy(&h, b.data(), sizeof h);
    uint64_t rela = 0;
    for (unsigned i = 0; i < h.e_phnum; ++i) {
        Elf64_Phdr p;
        std::memcpy(&p, b.data() + h.e_phoff + i * sizeof p, sizeof p);
        if (p.p_type != PT_DYNAMIC) continue;
        for (uint64_t o = p.p_offset; o + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz;
             o += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, b.data() + o, sizeof d);
            // DT_RELA holds an address, not a file offset; the two are the same number only under
            // the link layout described below.
            if (d.d_tag == DT_RELA) rela = d.d_un.d_ptr;
        }
    }
    // The fixture is linked with its first segment at address 0 and file offset 0.
    return static_cast<size_t>(rela);
}

// What the system's loader would map as it is: a short, damaged or special file ends the process there (a bus
// error past the end, its own assertions, a read that never returns), so each is refused first.
TEST(OpenGameModule, DamagedOrSpecialFilesAreRefusedBeforeTheSystemLoaderSeesThem) {
    const qor_test::TempDir tmp;
    const fs::path& dir = tmp.path();
    const std::string valid = valid_bytes();
    // Stops the test when the fixture is missing or tiny, before its headers are parsed and its
    // bytes patched.
    ASSERT_GT(valid.size(), 4096u);
    const size_t rela = first_relocation_offset(valid);
    ASSERT_GT(rela, 0u) << "the fixture has data relocations";
    struct Case {
        const char* name;
        std::string bytes; // empty: a named pipe
        std::string expect;
    };
    std::string bad_type = valid;
    // An Elf64_Rela starts with the 8-byte r_offset, followed by r_info, whose low 32 bits are the
    // type. On little-endian x86-64 the byte at offset 8 is therefore the lowest byte of the type.
    bad_type[rela + 8] = 0x55; // the relocation's type
    std::string bad_place = valid;
    // Fills r_offset, giving the address 0x7F7F7F7F7F7F7F7F, far beyond the end of the library.
    std::memset(&bad_place[rela], 0x7F, 8); // where it writes
    // The cuts are chosen by what still fits. 64 bytes is exactly one ELF64 header, so the header
    // can be read but the program headers it points to are gone. Half the file still has the
    // program headers but not the section headers, and losing a single byte is enough to cut those
    // short. The 8192 letters are long enough that the content is what gets refused.
    const Case cases[] = {
        {"header only", valid.substr(0, 64), "truncated or damaged: its program headers end at byte"},
        {"half", valid.substr(0, valid.size() / 2), "truncated or damaged: its section headers end at byte"},
        {"one byte short", valid.substr(0, valid.size() - 1), "truncated or damaged: its section headers"},
        {"relocation of no known form", bad_type, "damaged: a data relocation has an unknown form"},
        {"relocation outside the library", bad_place,
         "damaged: a data relocation points outside the library"},
        {"no library", std::string(8192, 'x'), "it is not an x86-64 shared library"},
        {"a named pipe", "", "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + ".so");
        if (c.bytes.empty()) {
            ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
        } else {
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before it is loaded.
            std::ofstream(path, std::ios::binary) << c.bytes;
        }
        std::string error;
        EXPECT_FALSE(load_game_module(path.string(), error));
        // Compared as a prefix because some texts go on with byte positions that depend on how the
        // fixture was built.
        EXPECT_EQ(error.rfind("cannot load " + path.string() + ": 8: " + c.expect, 0), 0u) << error;
        EXPECT_EQ(loaded_runtime_slot(), nullptr);
    }
}

// A module folder named abc holding a copy of the valid fixture and its manifest.
class ModuleFolder : public ::testing::Test {
protected:
    // Leaves a folder the loader accepts, so that a test changes just the part it wants refused.
    // The digest is taken from the copy, so the copy has to come first.
    void SetUp() override {
        root = tmp.path();
        folder = root / "abc";
        fs::create_directories(folder);
        fs::copy_file(fixture("valid"), folder / kGameModuleFileName, fs::copy_options::overwrite_existing);
        digest = Sha256Digest::FileHex((folder / kGameModuleFileName).string());
        writeManifest(true, 3, digest, "abc");
    }

    // Replaces the whole manifest. The strings are pasted in without JSON escaping, which lets a
    // test put an escape sequence into the id; a quote in an argument would break the file.
    void writeManifest(bool verified, unsigned abi, const std::string& sha, const std::string& id) {
        std::ofstream out(folder / "manifest.json");
        out << "{\"program_version\": \"0.1.0\", \"abi_version\": " << abi << ", \"module_id\": \"" << id
            << "\", \"toolchain_hash\": \"t\", \"module_sha256\": \"" << sha
            << "\", \"verified\": " << (verified ? "true" : "false") << ", \"variant\": \"v\"}";
    }
    // Loads by the folder's path, not the library's, which is what brings the manifest into play.
    // Use it only where a refusal is expected: a load that succeeded would stay in the test
    // process and upset the tests after it.
    std::string refusal() {
        std::string error;
        EXPECT_FALSE(load_game_module(folder.string(), error));
        return error;
    }

    qor_test::TempDir tmp;
    fs::path root, folder;
    // SHA-256 of the copied library, in the letter case the loader expects; the upper-case form of
    // the same digest is refused.
    std::string digest;
};

constexpr const char* kE58 = "E58 the game module is not usable: ";

TEST_F(ModuleFolder, ManifestChecksRunInOrder) {
    const std::string library = (folder / kGameModuleFileName).string();
    // Two things are wrong here, the verified flag and ABI version 4. The error names the flag,
    // which shows that it is checked before the version.
    writeManifest(false, 4, digest, "abc");
    EXPECT_EQ(refusal(), std::string(kE58) + "its manifest says it is not verified");
    writeManifest(true, 4, digest, "abc");
    EXPECT_EQ(refusal(), std::string(kE58) + "its manifest has ABI version 4, this program needs 3");
    // Same digest value in other letters: the comparison is by characters, not by the number they
    // stand for.
    std::string upper = digest;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    writeManifest(true, 3, upper, "abc");
    EXPECT_EQ(refusal(),
              std::string(kE58) + library + " has SHA-256 " + digest + ", its manifest says " + upper);
    writeManifest(true, 3, digest, "xyz");
    EXPECT_EQ(refusal(), std::string(kE58) + "its manifest names module xyz but the folder is abc");
    // The folder's name is matched byte for byte: an escape in the id never stands for a letter.
    writeManifest(true, 3, digest, "\\u0061bc");
    // A JSON reader would turn the escape into the letter a and find a match with abc. The loader
    // puts a question mark in its place, so the id becomes ?bc and is refused.
    EXPECT_EQ(refusal(), std::string(kE58) + "its manifest names module ?bc but the folder is abc");
    fs::remove(folder / kGameModuleFileName);
    writeManifest(true, 3, digest, "abc");
    EXPECT_EQ(refusal(), std::string(kE58) + library + " does not exist or cannot be read");
    // Neither a named pipe as the library nor one as the manifest is waited on.
    ASSERT_EQ(0, ::mkfifo(library.c_str(), 0600));
    EXPECT_EQ(refusal(), std::string(kE58) + library + " does not exist or cannot be read");
    // The library is still a pipe from here on, yet the errors speak of the manifest, so the
    // manifest is read before the library is looked at.
    fs::remove(folder / "manifest.json");
    ASSERT_EQ(0, ::mkfifo((folder / "manifest.json").c_str(), 0600));
    EXPECT_EQ(refusal(), std::string(kE58) + "manifest " + (folder / "manifest.json").string() +
                             " does not exist or cannot be read");
    fs::remove(folder / "manifest.json");
    EXPECT_EQ(refusal(), std::string(kE58) + "manifest " + (folder / "manifest.json").string() +
                             " does not exist or cannot be read");
    {
        std::ofstream out(folder / "manifest.json");
        out << "{\"abi_version\": 3}";
    }
    // Other fields are absent too; the error names only program_version.
    EXPECT_EQ(refusal(), std::string(kE58) + "manifest " + (folder / "manifest.json").string() +
                             " is corrupt: missing field \"program_version\"");
    EXPECT_EQ(loaded_runtime_slot(), nullptr);
}

// Each successful load runs in a child process: the loader keeps a module for the life of the process.
TEST_F(ModuleFolder, CrashMarkerGivesE59AndLivesWhileTheGameRuns) {
    {
        std::ofstream out(folder / "running");
        out << "left behind";
    }
    // Sets the manifest's time back by an hour so that the child can tell that the load renewed
    // it. Without this, a load right after SetUp might leave a time too close to tell apart.
    const auto before = fs::last_write_time(folder / "manifest.json") - std::chrono::hours(1);
    fs::last_write_time(folder / "manifest.json", before);
    const std::string marker = (folder / "running").string();
    // The order matters in the child. The load must come first, since it reports the old marker on
    // stderr; then write_crash_marker replaces "left behind" with "running", and
    // remove_crash_marker deletes the file. The trailing slash on the path checks that the module
    // id still comes out as abc.
    EXPECT_EXIT(
        {
            std::string error;
            if (!load_game_module(folder.string() + "/", error)) std::exit(10);
            if (loaded_module_id() != "abc") std::exit(11);
            if (fs::last_write_time(folder / "manifest.json") <= before) std::exit(12);
            if (!write_crash_marker() || read_file(marker) != "running\n") std::exit(13);
            std::string again;
            if (load_game_module(folder.string(), again) || again != "a game module is already loaded")
                std::exit(14);
            remove_crash_marker();
            std::exit(fs::exists(marker) ? 15 : 0);
        },
        ::testing::ExitedWithCode(0),
        "\\[qor\\] E59 the previous run of module abc did not exit cleanly \\(crash marker " + marker +
            "\\)\n\\[qor\\] game module .*qor_game.so: 4 functions\n");
}

TEST_F(ModuleFolder, CleanFolderLoadsWithoutWarning) {
    // The pattern is anchored at both ends and its middle cannot cross a line break, so the
    // child's stderr must be this one line and a warning would fail the test. Exit code 0 also
    // needs is_runtime_bound() to be false: loading alone binds nothing.
    EXPECT_EXIT(
        {
            std::string error;
            const bool ok = load_game_module(folder.string(), error);
            std::exit(ok && is_runtime_bound() == false ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^\\[qor\\] game module [^\n]*: 4 functions\n$");
}

TEST(LoadGameModule, LibraryFileLoadsWithoutManifestOrMarker) {
    const std::string path = fixture("valid");
    // When the library file is given directly, write_crash_marker reports success but creates no
    // "running" file beside the library.
    EXPECT_EXIT(
        {
            std::string error;
            if (!load_game_module(path, error)) std::exit(1);
            if (!write_crash_marker()) std::exit(2);
            if (fs::exists(fs::path(path).parent_path() / "running")) std::exit(3);
            std::exit(loaded_function_table()->count == 4 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "game module " + path + ": 4 functions\n");
}

TEST(LoadGameModule, IopDescriptorIsInstalled) {
    const std::string path = fixture("iop_valid");
    EXPECT_EXIT(
        {
            std::string error;
            if (!load_game_module(path, error)) std::exit(1);
            const IopNativeInstall* install = installed_iop_native();
            if (!install || install->code_lo != 0x1FFFF0 || install->code_size != 0x10) std::exit(2);
            if (iop_native_stale()) std::exit(3);
            iop_native_reset_stale(); // no reset function: nothing happens
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "game module .*: 4 functions, IOP native code\n");
}

// Holds only while the test process has no module, which is why a successful load elsewhere has to
// stay in a child process. Constructing a runtime or binding one without a module ends the process
// with a message instead of returning an error.
TEST(FunctionTableInstall, NoModuleEndsTheProcess) {
    EXPECT_DEATH(
        { PS2Runtime runtime; },
        "\\[qor\\] no game module loaded: this build has no game code \\(pass --game-module <path>\\)");
    RuntimeBinding binding{};
    EXPECT_DEATH(bind_runtime_slot(&binding),
                 "\\[qor\\] no game module loaded: cannot bind the runtime \\(pass --game-module <path>\\)");
    EXPECT_FALSE(is_runtime_bound());
}

TEST(ProcessorCheck, ThisMachineRunsTheTranslatedCode) {
    // The build machines have AVX2; a machine without it would get exit code 5 and the message.
    EXPECT_EQ(require_avx2(), 0);
}

} // namespace
