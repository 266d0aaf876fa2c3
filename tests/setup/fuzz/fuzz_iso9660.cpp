// The ISO 9660 walk, the root-file and path lookups and the boot serial of a plain image.
#include "tests/setup/fuzz/fuzz_input_file.h"
#include "setup/disc/iso9660.h"
#include "setup/disc/system_cnf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = qor_fuzz::input_file(data, size, ".iso");
    {
        qor_setup::DiscImage image;
        std::string error;
        if (!qor_setup::open_disc_image(image, path, error)) return 0;
        std::vector<qor_setup::IsoFileEntry> files;
        qor_setup::list_iso_files(image, files);
        qor_setup::read_boot_serial(image, files);
        qor_setup::IsoPathLookup lookup(image);
        for (const char* p : {"SYSTEM.CNF", "A/B/C", "SLUS_000.00"}) lookup.find(p);
    }
    qor_setup::image_boots_game(path);
    return 0;
}
