/*
 * Builds a throwaway disc image and a matching install in one folder, so that the digests in the
 * install's config files describe exactly that disc. The disc files come first, then the ISO and
 * the install, whose config folder then receives the catalogue and manifest. The installed
 * recompiler next runs on the boot program, and the digest of its output tree becomes the module
 * reference. The first step seen to fail ends the sequence with its error text.
 */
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

std::string demo_disc_data() {
    std::string data(300000, '\0');
    // The cast keeps the low eight bits: i = 1 gives 7919 >> 3 = 989, stored as 0xDD. With no
    // random input, the digests repeat from run to run.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) >> 3);
    return data;
}

std::string make_demo_install(const fs::path& d, const DemoDisc& disc, const std::string& cmake_command,
                              const fs::path& build_dir, const std::function<void(const fs::path& gen)>& add_to_reference) {
    // This one list feeds both the disc folder and the manifest, which keeps their paths, sizes
    // and hashes in step.
    std::vector<std::pair<std::string, std::string>> files = {{"QRVX_318.04", disc.program}, {"DATA.AFS", disc.data}};
    files.insert(files.end(), disc.more_files.begin(), disc.more_files.end());
    for (const auto& [path, bytes] : files)
        write_file(d / "disc" / path, bytes);
    // SYSTEM.CNF stays out of the list, so the manifest has no entry for it.
    write_file(d / "disc" / "SYSTEM.CNF", "BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
    if (!run("xorriso -as mkisofs -quiet -V DEMO -o " + quoted(d / "demo.iso") + " " + quoted(d / "disc")))
        return "xorriso failed";
    if (!run("'" + cmake_command + "' --install '" + build_dir.string() + "' --prefix " + quoted(d / "install")))
        return "cmake --install failed";
    // The install has to exist by now, since its own recomp.toml is read from here below.
    const fs::path config = d / "install" / "config";
    write_file(config / "disc_catalogue.toml", "program_sha256 = \"" + qor_setup::sha256_buffer_hex(disc.program) +
                                                   "\"\n[[variant]]\nid = \"demo\"\nlabel = \"Demo disc\"\n"
                                                   "data_sha1 = \"" + sha1_of(disc.data) + "\"\n");
    std::string manifest = "[[variant]]\nid = \"demo\"\nserial = \"QRVX_318.04\"\n";
    for (const auto& [path, bytes] : files)
        manifest += "[[variant.file]]\npath = \"" + path + "\"\nsize = " + std::to_string(bytes.size()) +
                    "\nsha256 = \"" + qor_setup::sha256_buffer_hex(bytes) + "\"\n";
    write_file(config / "disc_manifest.toml", manifest);
    std::string rendered, error;
    if (!qor_setup::render_recomp_config(read_file(config / "recomp.toml"), d / "disc" / "QRVX_318.04",
                                         d / "ref" / "gen", d / "install", true, rendered, error))
        return error;
    write_file(d / "ref" / "recomp.toml", rendered);
    if (!run(quoted(d / "install" / "bin" / "kiro_recomp") + " " + quoted(d / "ref" / "recomp.toml")))
        return "kiro_recomp failed";
    // An empty callback is skipped. Files it adds must be in place before the digest is taken, or
    // the reference would not cover them.
    if (add_to_reference) add_to_reference(d / "ref" / "gen");
    const std::string reference = qor_setup::folder_tree_sha256(d / "ref" / "gen", error);
    if (reference.empty()) return error;
    write_file(config / "module_reference.toml", "[generated]\nmodule_abi_sha256 = \"" + reference + "\"\n");
    return "";
}

std::string make_demo_install(const fs::path& d, const fs::path& program_elf, const std::string& cmake_command,
                              const fs::path& build_dir) {
    return make_demo_install(d, DemoDisc{read_file(program_elf), demo_disc_data(), {}}, cmake_command, build_dir);
}

} // namespace qor_test
