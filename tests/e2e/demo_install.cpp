#include "tests/e2e/demo_install.h"

#include "setup/disc/sha1.h"
#include "setup/prepare/recomp_config.h"
#include "setup/records/folder_digest.h"
#include "setup/records/sha256.h"
#include "tests/support/command.h"
#include "tests/support/files.h"

namespace qor_test {
namespace fs = std::filesystem;
namespace {

std::string sha1_of(const std::string& bytes) {
    qor_setup::Sha1 state;
    qor_setup::sha1_update(state, bytes.data(), bytes.size());
    return qor_setup::sha1_final_hex(state);
}

} // namespace

std::string make_demo_install(const fs::path& d, const fs::path& program_elf, const std::string& cmake_command,
                              const fs::path& build_dir) {
    const std::string program = read_file(program_elf);
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) >> 3);
    write_file(d / "disc" / "QRVX_318.04", program);
    write_file(d / "disc" / "DATA.AFS", data);
    write_file(d / "disc" / "SYSTEM.CNF", "BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
    if (!run("xorriso -as mkisofs -quiet -V DEMO -o " + quoted(d / "demo.iso") + " " + quoted(d / "disc")))
        return "xorriso failed";
    if (!run("'" + cmake_command + "' --install '" + build_dir.string() + "' --prefix " + quoted(d / "install")))
        return "cmake --install failed";
    const fs::path config = d / "install" / "config";
    const std::string program_sha = qor_setup::sha256_buffer_hex(program);
    write_file(config / "disc_catalogue.toml", "program_sha256 = \"" + program_sha +
                                                   "\"\n[[variant]]\nid = \"demo\"\nlabel = \"Demo disc\"\n"
                                                   "data_sha1 = \"" + sha1_of(data) + "\"\n");
    write_file(config / "disc_manifest.toml",
               "[[variant]]\nid = \"demo\"\nserial = \"QRVX_318.04\"\n[[variant.file]]\npath = \"QRVX_318.04\"\n"
               "size = " + std::to_string(program.size()) + "\nsha256 = \"" + program_sha +
                   "\"\n[[variant.file]]\npath = \"DATA.AFS\"\nsize = " + std::to_string(data.size()) +
                   "\nsha256 = \"" + qor_setup::sha256_buffer_hex(data) + "\"\n");
    // The reference is the tree the install's own recompiler makes from the program.
    std::string rendered, error;
    if (!qor_setup::render_recomp_config(read_file(config / "recomp.toml"), d / "disc" / "QRVX_318.04",
                                         d / "ref" / "gen", d / "install", true, rendered, error))
        return error;
    write_file(d / "ref" / "recomp.toml", rendered);
    if (!run(quoted(d / "install" / "bin" / "kiro_recomp") + " " + quoted(d / "ref" / "recomp.toml")))
        return "kiro_recomp failed";
    const std::string reference = qor_setup::folder_tree_sha256(d / "ref" / "gen", error);
    if (reference.empty()) return error;
    write_file(config / "module_reference.toml", "[generated]\nmodule_abi_sha256 = \"" + reference + "\"\n");
    return "";
}

} // namespace qor_test
