// No component model to start on this host; video capture devices are the V4L2 nodes the kernel lists.
#include "core/USB/backends/UsbBackendPlatform.h"

#include "common/Console.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

bool usb_platform_thread_init(std::string*) {
    return true;
}

void usb_platform_thread_uninit() {}

UsbOptionList usb_platform_video_devices_under(const std::string& class_folder) {
    namespace fs = std::filesystem;
    // One entry per device: a device shows several nodes (capture, metadata), of which index 0 is the first.
    std::vector<std::pair<unsigned, std::string>> found;
    std::error_code ec;
    for (const fs::directory_entry& node : fs::directory_iterator(class_folder, ec)) {
        const std::string file = node.path().filename().string();
        if (file.rfind("video", 0) != 0 || file.size() == 5 || file.size() > 14 ||
            !std::all_of(file.begin() + 5, file.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::ifstream index_file(node.path() / "index");
        unsigned index = 0;
        if (index_file && (index_file >> index) && index != 0) continue;
        std::ifstream name_file(node.path() / "name");
        std::string name;
        if (!name_file || !std::getline(name_file, name) || name.empty()) continue;
        found.emplace_back(unsigned(std::stoul(file.substr(5))), name);
    }
    std::sort(found.begin(), found.end());
    UsbOptionList list;
    for (auto& [number, name] : found) list.emplace_back(name, name);
    if (list.empty()) LogFmt(LogLevel::Warning, LogColour::StrongOrange, "Camera: You have no video capture hardware");
    return list;
}

UsbOptionList usb_platform_video_devices() {
    return usb_platform_video_devices_under("/sys/class/video4linux");
}
