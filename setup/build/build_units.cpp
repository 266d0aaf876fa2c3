/*
 * Groups the generated .cpp files into compile units and writes the source that includes each
 * unit's files. Sources are sorted by name before Batcher fills its batches, so the same folder
 * content gives the same units, names and link order. Big files are held back and follow the
 * batches.
 */
#include "setup/build/build_units.h"

#include "setup/disc/path_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

struct Batcher {
    std::vector<BuildUnit>& result;
    BuildUnit current;
    size_t counter = 0;

    // Does nothing on an empty batch, so the last call is harmless when the files divide evenly.
    // Numbers start at 0: batch_00000.
    void close_batch() {
        if (current.sources.empty()) return;
        char name[32];
        std::snprintf(name, sizeof name, "batch_%05zu", counter++);
        current.name = name;
        result.push_back(std::move(current));
        current = BuildUnit{};
    }
};

} // namespace

std::vector<BuildUnit> collect_build_units(const fs::path& gen_folder, std::string& error) {
    struct Source {
        std::string name;
        uint64_t size;
    };
    std::vector<Source> sources;
    std::error_code ec;
    fs::directory_iterator it(gen_folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::error_code type_ec;
        if (p.extension() != ".cpp" || !fs::is_regular_file(fs::status(p, type_ec))) continue;
        std::error_code size_ec;
        const uintmax_t size = fs::file_size(p, size_ec);
        // A file whose size cannot be read counts as the biggest possible and so gets a unit of
        // its own.
        sources.push_back({string_from_path(p.filename()), size_ec ? UINT64_MAX : uint64_t(size)});
    }
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
        return a.name != b.name ? a.name < b.name : a.size < b.size;
    });
    std::vector<BuildUnit> result, big;
    Batcher batcher{result, {}, 0};
    for (const Source& s : sources) {
        const fs::path path = gen_folder / s.name;
        // A file of 199999 bytes is batched; one of 200000 stands alone. With 70 small files the
        // batches hold 32, 32 and 6.
        if (s.size < kBigFileBytes) {
            batcher.current.sources.push_back(path);
            batcher.current.weight += s.size;
            if (batcher.current.sources.size() == kBatchFiles) batcher.close_batch();
            continue;
        }
        big.push_back({"big_" + string_from_path(path.stem()), {path}, s.size});
    }
    batcher.close_batch();
    for (BuildUnit& unit : big)
        result.push_back(std::move(unit));
    if (result.empty()) error = "no .cpp source in " + string_from_path(gen_folder);
    return result;
}

fs::path write_unity_source(const BuildUnit& unit, const fs::path& unity_folder, std::error_code* error) {
    std::error_code ec;
    fs::create_directories(unity_folder, ec);
    const fs::path path = unity_folder / (unit.name + ".cpp");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    errno = 0;
    for (const fs::path& source : unit.sources)
        out << "#include \"" << string_from_path(source) << "\"\n";
    // Pushes buffered text out, so that a write error shows in the check below.
    out.flush();
    if (out) return path;
    if (error) *error = std::error_code(errno, std::generic_category());
    return {};
}

} // namespace qor_setup
