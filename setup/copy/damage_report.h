#pragma once
// The three outputs of a failed copy: a sentence for the user, the setup error code and the card's detail.
#include "setup/disc/disc_image.h"
#include "setup/copy/disc_manifest.h"

#include <cstdint>
#include <string>

namespace qor_setup {

struct CopyFailureSlots {
    uint16_t* code_out = nullptr;
    std::string* detail_out = nullptr;
    std::string& message_out;
};

struct ImageDamageContext {
    const DiscImage& image;
    CopyFailureSlots& slots;
    uint64_t needed = 0;
};

void set_copy_failure(CopyFailureSlots& slots, uint16_t code, const std::string& detail,
                      const std::string& message);
void report_image_damage(const ImageDamageContext& context, const std::string& reason);
void report_damaged_file(CopyFailureSlots& slots, const std::string& reason, const DiscManifestFile& file);

} // namespace qor_setup
