#pragma once
// A memory-card folder of the test's own for tests of units that open the cards: slot 1's default name
// is a folder card there, so the filter the folder cards take can be seen.

#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/FolderMemoryCardAggregator.h"
#include "core/SIO/Memcard/McdState.h"

#include "common/EmuFolders.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <string>

namespace sio_test {

class CardFolder {
public:
    CardFolder() : saved_(EmuFolders::MemoryCards) {
        EmuFolders::MemoryCards = dir_.path().string();
        qor_test::write_file(dir_ / FileMcd::GetDefaultName(0) / "_zamrix_superblock", "");
        AutoEject::ClearAll();
    }
    ~CardFolder() {
        FileMcd::CloseAll();
        AutoEject::ClearAll();
        EmuFolders::MemoryCards = saved_;
    }
    CardFolder(const CardFolder&) = delete;
    CardFolder& operator=(const CardFolder&) = delete;

    static std::string filter() { return FolderCards().GetLastKnownFilter(); }
    static bool all_ejected() {
        for (auto& port : mcds)
            for (McdState& m : port)
                if (m.autoEjectTicks == 0) return false;
        return true;
    }

private:
    qor_test::TempDir dir_{"cards"};
    std::string saved_;
};

} // namespace sio_test
