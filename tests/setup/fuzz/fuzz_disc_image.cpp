// Plain, gzip and zip images: open, read sectors forwards and backwards, drain the stream.
#include "tests/setup/fuzz/fuzz_input_file.h"
#include "setup/disc/disc_image.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qor_setup::DiscImage image;
    std::string error;
    if (!qor_setup::open_disc_image(image, qor_fuzz::input_file(data, size), error)) return 0;
    std::vector<uint8_t> buffer(65536);
    // The limit lies one buffer past the reported size, so reads at and beyond the end are tried
    // too. The 8 MiB cap bounds the work when an image reports a huge size, at most 128 reads of
    // 65536 bytes.
    const uint64_t limit = std::min<uint64_t>(qor_setup::disc_image_size(image) + 65536, 8u << 20);
    for (uint64_t offset = 0; offset < limit; offset += buffer.size())
        if (!qor_setup::read_disc_bytes(image, offset, buffer.data(), buffer.size())) break;
    // Goes back to the start after the forward pass, so the reader has to serve an offset it has
    // already passed.
    qor_setup::read_disc_bytes(image, 0, buffer.data(), 2048);
    qor_setup::drain_compressed_stream(image);
    return 0;
}
