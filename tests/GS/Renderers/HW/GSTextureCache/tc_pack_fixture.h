#pragma once
// A texture pack in a private folder for the current game serial, with the switches of the GS options
// the test asks for, all put back afterwards; and the texels of a device texture read back.

#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "common/Config.h"
#include "tests/support/temp_dir.h"

#include <string>
#include <vector>

class TcPackFolder {
public:
    TcPackFolder();
    ~TcPackFolder();
    TcPackFolder(const TcPackFolder&) = delete;
    TcPackFolder& operator=(const TcPackFolder&) = delete;

    static constexpr const char* kSerial = "QRVX-31804";
    std::string Root() const { return m_dir.path().string(); }
    std::string Replacements() const;
    std::string Dumps() const;
    const qor_test::TempDir& Folder() const { return m_dir; }

private:
    qor_test::TempDir m_dir{"qor-tc-pack"};
    ZamrixConfig::GSOptions m_saved_config;
    std::string m_saved_root;
};

// The replayer starts from the default options: the switches go on afterwards, as a changed setting
// reaches the module, which then starts its worker and scans the pack.
struct TcSwitches {
    bool load = false, async = false, dump = false, precache = false;
};
void tc_switch_on(GSTextureCache& cache, TcSwitches s);

// Texels of a Color texture's level 0, row by row.
std::vector<u32> tc_texture_texels(GSDevice& dev, GSTexture* t);
// XXH3-64 of the bytes as Debian's xxhsum computes it from a file in dir.
u64 tc_xxhsum(const qor_test::TempDir& dir, const std::string& name, const std::vector<u8>& bytes);
// The key the hash cache gives the texture at tbp (no palette, no region).
GSTextureCache::HashCacheKey tc_key_of(GSTextureCache& cache, u64 tex0);
