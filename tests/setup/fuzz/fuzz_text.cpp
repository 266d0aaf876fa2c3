// The text readers: disc manifest, the emulator's settings file, QOR_TEST_FAULT, SYSTEM.CNF, cue test.
#include "setup/disc/disc_locate.h"
#include "setup/copy/disc_manifest.h"
#include "setup/disc/disc_path_check.h"
#include "setup/disc/system_cnf.h"
#include "setup/disc/test_fault.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<qor_setup::DiscManifestVariant> variants;
    std::string error;
    try {
        qor_setup::parse_disc_manifest(text, variants, error);
    } catch (const std::out_of_range&) {
        // a size of more digits than a u64 holds
    }
    qor_setup::emulator_folders_from_settings(text);
    qor_setup::parse_test_faults(text);
    qor_setup::parse_boot2_name(text);
    qor_setup::looks_like_cue_sheet(text);
    qor_setup::has_iso9660_signature(text);
    return 0;
}
