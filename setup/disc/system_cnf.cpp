/*
 * Finds the boot program named in SYSTEM.CNF, to recognise the game or to form a disc serial.
 */
#include "setup/disc/system_cnf.h"

namespace qor_setup {

// Takes what follows the first backslash after BOOT2, up to a semicolon or white space: "BOOT2 =
// cdrom0:\QRVX_318.04;1" gives "QRVX_318.04". Text without the key or the backslash gives an empty
// string.
std::string parse_boot2_name(const std::string& text) {
    if (text.size() <= 4) return {};
    const size_t key = text.find("BOOT2");
    if (key == std::string::npos) return {};
    const size_t slash = text.find('\\', key);
    if (slash == std::string::npos) return {};
    const size_t start = slash + 1;
    const size_t stop = text.find_first_of(";\r\n \t", start);
    return text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
}

bool image_boots_game(const std::filesystem::path& path) {
    DiscImage image;
    std::string error;
    if (!open_disc_image(image, path, error)) return false;
    std::string text;
    if (!read_iso_root_file(image, "SYSTEM.CNF", kMaxSystemCnfBytes, text)) return false;
    return equals_ignore_case(parse_boot2_name(text), kGameBootName);
}

std::string read_boot_serial(DiscImage& image, const std::vector<IsoFileEntry>& files) {
    const auto entry = find_iso_file(files, "SYSTEM.CNF");
    // The size comes from the disc, so it is limited before the buffer is allocated.
    if (!entry || entry->size < 1 || entry->size > kMaxSystemCnfBytes) return {};
    std::string text(entry->size, '\0');
    if (!read_disc_bytes(image, entry->lba * kDiscSectorBytes, text.data(), entry->size)) return {};
    std::string serial;
    for (char c : parse_boot2_name(text)) {
        // Dots go and underscores become hyphens: "QRVX_318.04" turns into "QRVX-31804".
        if (c == '.') continue;
        serial.push_back(c == '_' ? '-' : c);
    }
    return serial;
}

} // namespace qor_setup
