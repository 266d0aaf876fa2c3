/*
 * Sets up a temporary texture pack and gives tests the means to switch it on and check the
 * results. TcPackFolder saves the global options and texture root, and its destructor restores
 * them, which also undoes what tc_switch_on changed while the folder was alive. The other
 * functions read a texture back, hash bytes with an external tool and build a cache key.
 */
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_fixture.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "common/EmuFolders.h"
#include "tests/support/command.h"

#include <cstring>
#include <fstream>
#include <filesystem>
#include <memory>

TcPackFolder::TcPackFolder() : m_saved_config(GSConfig), m_saved_root(EmuFolders::Textures) {
    EmuFolders::Textures = Root();
    GSTextureReplacements::SetGameSerial(kSerial);
    std::filesystem::create_directories(Replacements());
}

TcPackFolder::~TcPackFolder() {
    // Members are destroyed after this body, so the root no longer points into m_dir when that
    // goes away.
    GSConfig = m_saved_config;
    EmuFolders::Textures = m_saved_root;
    GSTextureReplacements::SetGameSerial("");
}

std::string TcPackFolder::Replacements() const {
    return (m_dir.path() / kSerial / "replacements").string();
}

std::string TcPackFolder::Dumps() const {
    return (m_dir.path() / kSerial / "dumps").string();
}

void tc_switch_on(GSTextureCache& cache, TcSwitches s) {
    // Copied before the writes below, because UpdateConfig is handed the old options while
    // GSConfig already holds the new ones.
    const ZamrixConfig::GSOptions previous = GSConfig;
    GSConfig.LoadTextureReplacements = s.load;
    GSConfig.LoadTextureReplacementsAsync = s.async;
    GSConfig.DumpReplaceableTextures = s.dump;
    GSConfig.PrecacheTextureReplacements = s.precache;
    GSConfig.DumpDirectTextures = true;
    GSConfig.texture_preloading = 0;
    cache.Replacements().UpdateConfig(previous);
}

std::vector<u32> tc_texture_texels(GSDevice& dev, GSTexture* t) {
    const int w = t->GetWidth(), h = t->GetHeight();
    std::unique_ptr<GSDownloadTexture> dl(dev.CreateDownloadTexture(w, h, GSTexture::Format::Color));
    // An empty result means that the buffer could not be created or mapped.
    if (!dl) return {};
    const GSVector4i r{0, 0, w, h};
    dl->CopyFromTexture(r, t, r, 0);
    dl->Flush();
    if (!dl->Map(r)) return {};
    std::vector<u32> out(static_cast<size_t>(w) * h);
    // Copied row by row, as the mapped pitch may be larger than w * 4.
    for (int y = 0; y < h; ++y) std::memcpy(&out[static_cast<size_t>(y) * w], dl->GetMapPointer() + y * dl->GetMapPitch(), w * 4);
    dl->Unmap();
    return out;
}

u64 tc_xxhsum(const qor_test::TempDir& dir, const std::string& name, const std::vector<u8>& bytes) {
    const std::string path = dir.file(name);
    // The temporary stream closes at the end of this statement, so xxhsum reads a complete file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    int code = -1;
    const std::string out = qor_test::run_output("xxhsum -H3 " + qor_test::quoted(path), &code);
    // Searches from the end, so "= " in the path does no harm: output ending in "= 00ff" gives
    // 255. A failed run gives 0.
    const size_t eq = out.rfind("= ");
    return code != 0 || eq == std::string::npos ? 0 : std::stoull(out.substr(eq + 2), nullptr, 16);
}

GSTextureCache::HashCacheKey tc_key_of(GSTextureCache& cache, u64 tex0) {
    GSTextureCache::HashCacheKey key;
    GSTextureCache::HashCacheKey::Create(cache, tex0, 0, nullptr, nullptr, {}, &key);
    return key;
}
