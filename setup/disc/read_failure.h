#pragma once
// What stopped a read of a file on a disc image: the drive, or damage to the image itself.
#include "setup/disc/disc_image.h"
#include "setup/disc/iso9660.h"

#include <cstdint>
#include <string>

namespace qor_setup {

struct ReadFailure {
    uint16_t code;
    std::string detail;
};

// A drive error is E-READ-1 with how far reading got and why ("37 % (input/output error ...)"); an image whose
// data is damaged or cut short is E-DISC-6 naming the file and the damage.
ReadFailure describe_read_failure(const DiscImage& image, const IsoFileEntry& file, const std::string& percent);

// The E-READ-1 detail: the share read and the cause, in the card's own order.
std::string reading_stopped_detail(const std::string& percent, const std::string& reason);

} // namespace qor_setup
