// qor-disc: list, check and copy a disc image from the command line.
#include "common/Sha256Digest.h"
#include "setup/disc.h"
#include "setup/disc_image.h"
#include "setup/iso9660.h"
#include "setup/path_text.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace qor_setup;
namespace fs = std::filesystem;

int usage() {
    std::fprintf(stderr, "usage: qor-disc list IMAGE\n"
                         "       qor-disc check IMAGE\n"
                         "       qor-disc copy IMAGE FOLDER [--manifest FILE] [--variant ID]\n");
    return 2;
}

bool open_table(const fs::path& path, DiscImage& image, std::vector<IsoFileEntry>& files) {
    std::string error;
    if (!open_disc_image(image, path, error)) {
        std::fprintf(stderr, "[qor-disc] %s\n", error.c_str());
        return false;
    }
    if (!list_iso_files(image, files)) {
        std::fprintf(stderr, "[qor-disc] the file list can't be read\n");
        return false;
    }
    return true;
}

int list_command(const fs::path& path) {
    DiscImage image;
    std::vector<IsoFileEntry> files;
    if (!open_table(path, image, files)) return 1;
    for (const IsoFileEntry& file : files)
        std::printf("%s\t%llu\t%llu\n", file.path.c_str(), (unsigned long long)file.lba,
                    (unsigned long long)file.size);
    return 0;
}

int check_command(const fs::path& path) {
    const DiscCheckResult result = check_disc_image(path, {});
    std::printf("ok: %s\noutcome: %d\ncode: %u\nvariant: %s\nlabel: %s\ndetail: %s\n",
                result.ok ? "yes" : "no", result.outcome, unsigned(result.error_code),
                result.variant_id.c_str(), result.variant_label.c_str(), result.detail.c_str());
    return result.ok ? 0 : 1;
}

// Without a manifest every file of the disc is copied, each proven against a digest taken in a first pass.
bool variant_from_image(const fs::path& path, DiscManifestVariant& variant) {
    DiscImage image;
    std::vector<IsoFileEntry> files;
    if (!open_table(path, image, files)) return false;
    auto buffer = std::make_unique<uint8_t[]>(1 << 20);
    for (const IsoFileEntry& file : files) {
        Sha256Digest digest;
        for (uint64_t done = 0; done < file.size;) {
            const uint64_t n = std::min<uint64_t>(file.size - done, 1 << 20);
            if (!read_disc_bytes(image, file.lba * kDiscSectorBytes + done, buffer.get(), n)) {
                std::fprintf(stderr, "[qor-disc] %s cannot be read (error %d)\n", file.path.c_str(),
                             image.last_error);
                return false;
            }
            digest.Update(buffer.get(), size_t(n));
            done += n;
        }
        variant.files.push_back({file.path, file.size, digest.FinalHex()});
    }
    return true;
}

bool variant_from_manifest(const fs::path& manifest, const std::string& id, DiscManifestVariant& variant) {
    std::ifstream file(manifest, std::ios::binary);
    if (!file.is_open()) {
        std::fprintf(stderr, "[qor-disc] cannot open %s\n", string_from_path(manifest).c_str());
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<DiscManifestVariant> variants;
    std::string error;
    if (!parse_disc_manifest(text.str(), variants, error)) {
        std::fprintf(stderr, "[qor-disc] %s\n", error.c_str());
        return false;
    }
    for (const DiscManifestVariant& v : variants) {
        if (id.empty() || v.id == id) {
            variant = v;
            return true;
        }
    }
    std::fprintf(stderr, "[qor-disc] the manifest has no variant %s\n", id.c_str());
    return false;
}

int copy_command(int argc, char** argv) {
    const fs::path image = argv[2];
    const fs::path folder = argv[3];
    fs::path manifest;
    std::string id;
    for (int i = 4; i < argc; i++) {
        if (std::strcmp(argv[i], "--manifest") == 0 && i + 1 < argc)
            manifest = argv[++i];
        else if (std::strcmp(argv[i], "--variant") == 0 && i + 1 < argc)
            id = argv[++i];
        else
            return usage();
    }
    DiscManifestVariant variant;
    if (manifest.empty() ? !variant_from_image(image, variant)
                         : !variant_from_manifest(manifest, id, variant))
        return 1;
    std::string message;
    uint16_t code = 0;
    std::string detail;
    CopyCounters counters;
    if (!validate_disc_image(image, folder, {}, message, variant, &code, &detail, &counters)) {
        std::printf("failed: %s\ncode: %u\ndetail: %s\n", message.c_str(), unsigned(code), detail.c_str());
        return 1;
    }
    std::printf("done: %d written, %d kept, %llu restarts\n", counters.files_written, counters.files_kept,
                (unsigned long long)counters.image_restarts);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "list" && argc == 3) return list_command(argv[2]);
    if (command == "check" && argc == 3) return check_command(argv[2]);
    if (command == "copy" && argc >= 4) return copy_command(argc, argv);
    return usage();
}
