/*
 * Turns the cause of a failed copy into the error code, card detail and user sentence handed back
 * to the caller; both report functions go through set_copy_failure, so the outputs change
 * together.
 */
#include "setup/copy/damage_report.h"

#include "setup/disc/read_failure.h"
#include "setup/disc/setup_error_codes.h"

namespace qor_setup {

// The code and detail pointers may be null and are then skipped; a later call overwrites an
// earlier failure.
void set_copy_failure(CopyFailureSlots& slots, uint16_t code, const std::string& detail,
                      const std::string& message) {
    if (slots.code_out) *slots.code_out = code;
    if (slots.detail_out) *slots.detail_out = detail;
    slots.message_out = message;
}

void report_image_damage(const ImageDamageContext& context, const std::string& reason) {
    // An input/output error says nothing about the image's content, so it is told as stopped
    // reading, not as damage.
    if (context.image.last_error == kReadIo) {
        const std::string detail = reading_stopped_detail("0", "input/output error");
        set_copy_failure(context.slots, kErrorReadingStopped, detail, "Reading stopped at " + detail + ".");
        return;
    }
    set_copy_failure(context.slots, kErrorIncomplete,
                     std::to_string(disc_image_size(context.image)) + " of " + std::to_string(context.needed),
                     "The disc image is incomplete or damaged (" + reason + ").");
}

void report_damaged_file(CopyFailureSlots& slots, const std::string& reason, const DiscManifestFile& file) {
    set_copy_failure(slots, kErrorDamagedFiles, "",
                     "Some files on this image are damaged (" + file.path + "): " + reason + ".");
}

} // namespace qor_setup
