// CHD images: header, map, metadata and every hunk the first sectors touch.
#include "tests/setup/fuzz/fuzz_input_file.h"
#include "setup/disc/chd_image.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto chd = qor_setup::make_chd_image();
    std::string error;
    if (!qor_setup::open_chd_image(*chd, qor_fuzz::input_file(data, size, ".chd"), error)) return 0;
    std::vector<uint8_t> buffer(2048);
    // The sector count comes from the fuzzed image, so it is capped: at most 2048 sectors of 2048
    // bytes, 4 MiB in all, are read however large a count the image claims.
    const uint64_t sectors = std::min<uint64_t>(chd->sector_count, 2048);
    for (uint64_t sector = 0; sector < sectors; sector++) {
        bool out_of_range = false;
        if (!qor_setup::read_chd_bytes(*chd, sector * 2048, buffer.data(), buffer.size(), out_of_range))
            break;
    }
    return 0;
}
