/*
 * Builds the files that the setup demo shows, inside a temporary folder that lasts as long as the
 * DemoFixtures object. The constructor makes the folder, and ok() has to be checked before
 * anything is built in it. build_demo_tree then fills the home folder and points the shared disc
 * browser at it, while make_fake_battery writes a small sysfs copy and reads it back through the
 * normal power code. The browser keeps its places after the object is gone, so its user has to
 * clear them.
 */
#include "host/screens/demo_fixtures.h"

#include "setup/browser/disc_browser.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace qor_host {
namespace fs = std::filesystem;
namespace {

// Larger than the mark's end at 32769 + 5 = 32774, so this size decides the length of the file.
constexpr uint64_t kIsoSize = 34824;
// ISO 9660 puts "CD001" one byte into sector 16: 16 * 2048 + 1 = 32769.
constexpr uint64_t kIsoMagicOffset = 32769;
constexpr const char* kLongName =
    "a-very-long-file-name-that-does-not-fit-on-one-line-of-the-list-at-small-sizes.iso";

void write_text(const fs::path& path, const char* line) {
    std::ofstream out(path, std::ios::trunc);
    out << line;
}

} // namespace

DemoFixtures::DemoFixtures() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qor-setup-demo-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
    // in a zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) root_ = name.data();
}

DemoFixtures::~DemoFixtures() {
    std::error_code ec;
    // remove_all never follows a link out of the folder.
    if (!root_.empty()) fs::remove_all(root_, ec);
}

void write_fixture_file(const fs::path& path, uint64_t size, uint64_t offset, const std::string& content) {
    fs::create_directories(path.parent_path());
    // Size 100 with no content gives 100 zero bytes; size 0 with 5 bytes at offset 10 gives 15.
    // The replace below therefore stays inside the string.
    std::string bytes(std::max<uint64_t>(size, offset + content.size()), '\0');
    bytes.replace(offset, content.size(), content);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Needs ok(): with an empty root_, home() would be the relative path "home", and that folder would
// be removed. Failures to create folders are thrown as filesystem_error.
void DemoFixtures::build_demo_tree() {
    std::error_code ec;
    fs::remove_all(home(), ec);
    fs::create_directories(downloads() / "Photos");
    fs::create_directories(downloads() / "Old downloads");
    write_fixture_file(downloads() / "BSD-extracted" / "SYSTEM.CNF", 0, 0, "");
    write_fixture_file(downloads() / "archive.gz", 64, 0, "\x1F\x8B");
    write_fixture_file(downloads() / "ombrelune.iso", kIsoSize, kIsoMagicOffset, "CD001");
    write_fixture_file(downloads() / "notes.txt", 40, 0, "");
    for (int i = 1; i <= 14; ++i) {
        char part[16];
        std::snprintf(part, sizeof part, "part-%02d.bin", i);
        write_fixture_file(downloads() / part, 100, 0, "");
    }
    write_fixture_file(games() / "Some Other Game (USA)" / "SYSTEM.CNF", 0, 0, "");
    write_fixture_file(games() / kLongName, kIsoSize, kIsoMagicOffset, "CD001");
    qor_setup::disc_browser().set_places({downloads(), games()});
    qor_setup::disc_browser().set_display_home(home());
}

// Starts from an empty folder, so a second call leaves no old entries behind. The adapter is
// offline and the battery is discharging at 63 percent.
qor_setup::PowerState DemoFixtures::make_fake_battery() {
    const fs::path battery_root = root_ / "sysfs";
    const fs::path supplies = battery_root / "sys/class/power_supply";
    std::error_code ec;
    fs::remove_all(battery_root, ec);
    fs::create_directories(supplies / "BAT0");
    fs::create_directories(supplies / "AC");
    write_text(supplies / "BAT0" / "type", "Battery\n");
    write_text(supplies / "BAT0" / "status", "Discharging\n");
    write_text(supplies / "BAT0" / "capacity", "63\n");
    write_text(supplies / "AC" / "type", "Mains\n");
    write_text(supplies / "AC" / "online", "0\n");
    return qor_setup::read_power_state(battery_root.string());
}

} // namespace qor_host
