// Dumps of the textures the hash cache sees, once per name: read out of local memory on the GS thread,
// compressed and written on the worker behind the loads a frame waits for.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"

#include "GS/GSLocalMemory/GSAlignedBuffer.h"
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSState/GSConfig.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <memory>
#include <new>

// Writes a texture to the serial's dumps folder at most once per name until the list is cleared.
// The calling thread claims the name, prepares the folders and unpacks the pixels into a buffer of
// its own, then queues a job that only compresses and writes. The set of claimed names is shared
// with the two list functions below and is touched only under m_dump_lock, which is released
// before any file work.
void GSTextureReplacements::DumpTexture(const GSTextureCache::HashCacheKey& key, u64 tex0, u64 texa,
                                        GSTextureCache::SourceRegion region, const GSLocalMemory& mem, u32 level) {
    const TextureName name = TextureNameFromKey(key, level);
    {
        std::lock_guard lock(m_dump_lock);
        // A texture the pack already replaces is not dumped again.
        if (m_dumped.count(name) || m_replacements.count(name)) return;
        // Claimed before the work is done, so a name whose dump later fails or is skipped is not
        // tried again until the list is cleared. The level is part of the name, so each mip is
        // claimed separately.
        m_dumped.insert(name);
    }
    if (m_serial.empty()) return;
    const std::string serial_folder = Path::CombinePath(EmuFolders::Textures, m_serial);
    const std::string dump_folder = Path::CombinePath(serial_folder, "dumps");
    // Folders are created only when the dumps folder is absent, and a replacements folder is then
    // made beside it.
    if (!FileSystem::DirectoryExists(dump_folder.c_str()) &&
        (!FileSystem::CreateDirectoryPath(serial_folder.c_str(), false) ||
         !FileSystem::EnsureDirectoryExists(dump_folder.c_str(), false) ||
         !FileSystem::EnsureDirectoryExists(Path::CombinePath(serial_folder, "replacements").c_str(), false)))
        return;
    const std::string file_name = DumpFileName(name);
    std::string path = Path::CombinePath(dump_folder, file_name);
    // A file from an earlier session is left as it is.
    if (FileSystem::FileExists(path.c_str())) return;

    const u32 tw = (tex0 >> 26) & 0xF, th = (tex0 >> 30) & 0xF;
    const std::string_view title = Path::GetPathFileTitle(file_name);
    LogDev("Dumping %ux%u texture '%.*s'.", name.region_width ? name.region_width : 1u << name.Tw(),
           name.region_height ? name.region_height : 1u << name.Th(), static_cast<int>(title.size()), title.data());

    const GSVector2i size = region.GetSize(1 << tw, 1 << th);
    const GSVector4i rect = region.GetRect(size.x, size.y);
    const u32 psm = GSTextureCache::Psm(tex0);
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    const int bw = static_cast<int>(e.blockSize[0]), bh = static_cast<int>(e.blockSize[1]);
    // The rectangle is widened to whole blocks, which the masks allow because block sides are
    // powers of two. With 64-texel blocks, 10 to 70 becomes 0 to 128.
    const GSVector4i block{rect.left & ~(bw - 1), rect.top & ~(bh - 1), (rect.right + bw - 1) & ~(bw - 1),
                           (rect.bottom + bh - 1) & ~(bh - 1)};
    if (block.empty() || block.left < 0 || block.top < 0 || size.x <= 0 || size.y <= 0) return;
    const u32 pitch = static_cast<u32>(block.width()) * 4;
    // An aligned array needs its matching deleter, and nothrow turns a lack of memory into a
    // skipped dump.
    std::shared_ptr<u8[]> buffer(new (std::align_val_t(32), std::nothrow) u8[size_t{pitch} * block.height()],
                                 GSAlignedDelete{});
    if (!buffer) return;
    // Unpacked here and not in the job, since local memory may change before the worker runs.
    e.unpackTexture(mem, psm, GSTextureCache::Tbp0(tex0), GSTextureCache::Tbw(tex0), block, buffer.get(),
                    static_cast<int>(pitch), texa);
    // Skips the texels added by the widening: a left edge moved from 10 to 0 costs 40 bytes. The
    // pitch stays that of the wider block.
    const size_t offset = size_t{static_cast<u32>(rect.top - block.top)} * pitch +
                          size_t{static_cast<u32>(rect.left - block.left)} * 4;
    const u32 width = static_cast<u32>(size.x), height = static_cast<u32>(size.y);
    const int compression = GSConfig.png_compression_level;
    // The job captures values only. Its share of the buffer keeps the pixels alive until the write
    // ends, and it uses the copied compression level instead of reading GSConfig on the worker.
    m_worker.Queue(
        [path = std::move(path), width, height, pitch, buffer, offset, compression] {
            if (!GSTextureReplacementImages::SavePNGImage(path, width, height, buffer.get() + offset, pitch,
                                                         compression))
                LogWrite(LogLevel::Error, kLogErrorColour, fmt::format("Failed to dump texture to '{}'.", path));
        },
        false);
}

// Names may then be dumped again, but files already on disk are still skipped.
void GSTextureReplacements::ClearDumpedTextureList() {
    std::lock_guard lock(m_dump_lock);
    m_dumped.clear();
}

// Counts claimed names, including those for which no file was written.
int GSTextureReplacements::GetDumpedTextureCount() {
    std::lock_guard lock(m_dump_lock);
    return static_cast<int>(m_dumped.size());
}
