// An IOP host whose disc folder and disc image the test chooses.
#pragma once

#include "tests/iop/console_iop_host.h"

#include <filesystem>
#include <string>

namespace kiro::iop::testing {

class DiscTestHost : public ConsoleIopHost {
public:
    std::string hostPathByKind(uint32_t kind) override {
        if (kind == 1) return folder.string();
        if (kind == 2) return image.string();
        return {};
    }
    std::filesystem::path folder;
    std::filesystem::path image;
};

} // namespace kiro::iop::testing
