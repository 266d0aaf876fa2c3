// The made-up world the setup demo shows: a home with two places of folders and files, and a battery.
#pragma once

#include "setup/power/power_state.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_host {

// A private folder of the demo's own (made with mkdtemp), removed with everything in it at the end.
class DemoFixtures {
public:
    DemoFixtures();
    ~DemoFixtures();
    DemoFixtures(const DemoFixtures&) = delete;
    DemoFixtures& operator=(const DemoFixtures&) = delete;

    bool ok() const { return !root_.empty(); }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path downloads() const { return home() / "Downloads"; }
    std::filesystem::path games() const { return home() / "Games"; }

    // Makes the fake tree and hands the two places to the disc-image browser.
    void build_demo_tree();
    qor_setup::PowerState make_fake_battery();

private:
    std::filesystem::path root_;
};

// A file of max(size, offset + content) bytes: zeros with the content at the offset.
void write_fixture_file(const std::filesystem::path& path, uint64_t size, uint64_t offset, const std::string& content);

} // namespace qor_host
