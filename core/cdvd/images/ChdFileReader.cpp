/*
 * Opens a CHD together with the chain of parents it depends on and serves its hunks as chunks. The
 * decoder reaches the data through callbacks on a FileObject, which reads from the disc file or,
 * after Precache, from memory, so the source can be switched under open handles. OpenWithParents
 * calls itself for parents and appends to m_handles and m_files, parents ahead of children. Reads
 * then go through m_readAhead, whose threads use those handles and files: it must be destroyed
 * before either is closed or switched.
 */
#include "core/cdvd/images/ChdFileReader.h"

#include "core/cdvd/images/ImageIo.h"

#include "common/Console.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"
#include "setup/disc/chd/chd.h"
#include "setup/disc/chd/chd_read_ahead.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

using namespace qor_chd;

// The file handed to the decoder: the disc file, or its copy in memory once precached.
struct ChdFileReader::FileObject {
    // Its user pointer leads back to this object, so the object must not move in memory; that is
    // why it is held by unique_ptr.
    ChdCoreFile core;
    std::FILE* fp = nullptr;
    // Set only once the decoder has opened the file. Until then the FILE belongs to the caller,
    // and destroying this object leaves it open.
    bool owns = false;
    // Not owned; it points to another entry of m_files, and Precache follows it along the chain.
    FileObject* parent = nullptr;
    std::vector<u8> memory;
    bool precached = false;
    // The read position in memory, used once precached is set.
    s64 position = 0;

    ~FileObject() {
        if (owns && fp) std::fclose(fp);
    }
};

namespace {
using FileObject = ChdFileReader::FileObject;

constexpr size_t kMetadataLine = 256;
constexpr size_t kPrecacheStep = 16 * 1024 * 1024;

FileObject* object_of(ChdCoreFile* file) {
    return static_cast<FileObject*>(file->user);
}

// A size that cannot be determined is reported as 0.
u64 object_size(ChdCoreFile* file) {
    FileObject* object = object_of(file);
    if (object->precached) return object->memory.size();
    const s64 size = FileSystem::GetStreamSize(object->fp);
    return size > 0 ? u64(size) : 0;
}

// Follows fread in counting whole items: with 10 bytes left, 5 items of 4 bytes give 2 items, and
// the position advances by 8.
size_t object_read(void* buffer, size_t size, size_t count, ChdCoreFile* file) {
    FileObject* object = object_of(file);
    if (!object->precached) return std::fread(buffer, size, count, object->fp);
    if (size == 0) return 0;
    // A seek may have gone past the end; the clamp turns that into nothing left to read instead of
    // a huge unsigned count.
    const s64 left = std::max<s64>(s64(object->memory.size()) - object->position, 0);
    const size_t n = std::min(count, size_t(left) / size);
    if (n) std::memcpy(buffer, object->memory.data() + object->position, n * size);
    object->position += s64(n * size);
    return n;
}

int object_seek(ChdCoreFile* file, int64_t offset, int origin) {
    FileObject* object = object_of(file);
    if (!object->precached) return ImageSeek(object->fp, offset, origin) ? 0 : -1;
    switch (origin) {
    case SEEK_SET: object->position = offset; break;
    case SEEK_CUR: object->position += offset; break;
    case SEEK_END: object->position = s64(object->memory.size()) + offset; break;
    default: return -1;
    }
    return 0;
}

int object_close(ChdCoreFile*) {
    // The reader owns every object and frees it after the handles are closed.
    return 0;
}

std::unique_ptr<FileObject> make_object(std::FILE* fp, FileObject* parent) {
    auto object = std::make_unique<FileObject>();
    object->fp = fp;
    object->parent = parent;
    object->core.user = object.get();
    object->core.fsize = object_size;
    object->core.fread = object_read;
    object->core.fseek = object_seek;
    object->core.fclose = object_close;
    return object;
}

bool is_zero(const u8* p, size_t n) {
    return std::all_of(p, p + n, [](u8 b) { return b == 0; });
}

// Headers of the CHDs seen in folders while looking for parents, for every open of the process.
struct HeaderCache {
    // Recursive because OpenWithParents holds it while opening a parent, which may search for its
    // own parent on the same thread.
    std::recursive_mutex lock;
    std::vector<std::pair<std::string, ChdHeader>> entries;

    // Keeps one entry per path; a newer header replaces the older one.
    void put(const std::string& path, const ChdHeader& header) {
        for (auto& entry : entries) {
            if (entry.first == path) {
                entry.second = header;
                return;
            }
        }
        entries.emplace_back(path, header);
    }
};
HeaderCache& header_cache() {
    static HeaderCache cache;
    return cache;
}

// Leaves fp open, and its position is no longer at the start, so callers seek back to 0 before
// handing it on.
bool read_header_of(std::FILE* fp, ChdHeader* header) {
    auto object = make_object(fp, nullptr);
    return chd_read_header(&object->core, header) == CHDERR_NONE;
}

std::string file_name(const std::string& path) {
    return std::string(Path::GetPathFileName(path));
}

// Compares just the last three letters, in either case; no dot is required.
bool ends_in_chd(std::string_view name) {
    return name.size() >= 3 && strncasecmp(name.data() + name.size() - 3, "chd", 3) == 0;
}
} // namespace

bool ChdFileReader::NamesParent(const ChdHeader& header) {
    return header.version >= 5 ? !is_zero(header.parentsha1, 20) : (header.flags & 1) != 0;
}

// A digest of zeros on either side cannot rule a candidate out, so it passes. Otherwise the 20
// bytes must be equal.
bool ChdFileReader::IsParentOf(const ChdHeader& child, const ChdHeader& parent) {
    // MD5 names the parents of version 3 files only, which the decoder's header does not carry: SHA-1 decides.
    if (is_zero(child.parentsha1, 20)) return true;
    return is_zero(parent.sha1, 20) || std::memcmp(parent.sha1, child.parentsha1, 20) == 0;
}

ChdFileReader::ChdFileReader() = default;

// The worker stops before CloseFile destroys the decoder state it may be reading from.
ChdFileReader::~ChdFileReader() {
    StopWorker();
    CloseFile();
}

// Takes over fp whatever the outcome: a failure closes it, a success passes it to the FileObject
// stored in m_files. The file is first tried without a parent; only when it turns out to need one
// is the folder searched. On failure, parents already opened may remain in the lists, and the
// caller trims them.
ChdFile* ChdFileReader::OpenWithParents(const std::string& path, std::FILE* fp, Error* error, u32 depth) {
    FileSystem::ManagedCFilePtr owned(fp);
    std::unique_ptr<FileObject> object = make_object(fp, nullptr);
    ChdFile* chd = nullptr;
    ChdError rc = chd_open_core_file(&object->core, CHD_OPEN_READ, nullptr, &chd);
    if (rc == CHDERR_NONE) {
        // The object takes over the FILE before the guard lets go of it, so it has one owner from
        // here on and is closed once.
        object->owns = true;
        owned.release();
        m_handles.push_back(chd);
        m_files.push_back(std::move(object));
        return chd;
    }
    // The decoder takes a header that names a parent whose hunks its map never uses for a damaged one, but
    // chdman writes such children (a parent that has a parent of its own gives it nothing to refer to): they
    // open with their parent as the others do.
    ChdHeader named;
    // The failed open has moved the file position, so the file is rewound before its header is
    // read again.
    const bool needsParent = rc == CHDERR_REQUIRES_PARENT ||
                             (rc == CHDERR_INVALID_DATA && ImageSeek(fp, 0) &&
                              chd_read_header(&object->core, &named) == CHDERR_NONE && NamesParent(named));
    if (!needsParent) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Failed to open CHD '{}': {}", path, chd_error_string(rc));
        Error::SetString(error, chd_error_string(rc));
        return nullptr;
    }
    // The image itself is depth 0, so a chain can hold 32 parents above it; a file at depth 32
    // that needs yet another parent fails. This also ends the recursion when files name each other
    // as parents.
    if (depth >= kMaxParentDepth) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Failed to open CHD '{}': Too many parent files", path);
        Error::SetStringView(error, "Too many parent files");
        return nullptr;
    }
    ChdHeader header;
    if ((rc = chd_read_header(&object->core, &header)) != CHDERR_NONE) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Failed to read CHD header '{}': {}", path, chd_error_string(rc));
        Error::SetString(error, chd_error_string(rc));
        return nullptr;
    }

    ChdFile* parent = nullptr;
    FileObject* parentObject = nullptr;
    const auto open_parent = [&](const std::string& candidate, std::FILE* candidateFp) {
        // Handles and objects are added in pairs, so one count is enough to trim both lists back
        // to this state.
        const size_t handles = m_handles.size();
        parent = OpenWithParents(candidate, candidateFp, nullptr, depth + 1);
        if (parent) {
            // A successful call appends its own file last, after that file's parents, so the back
            // of the list is the candidate itself.
            parentObject = m_files.back().get();
            return true;
        }
        // A candidate whose own chain failed halfway leaves nothing open.
        TrimChain(handles);
        return false;
    };
    // A candidate is tried once: one whose chain failed through the cache fails the same way in the folder.
    std::vector<std::string> tried;
    const std::string folder(Path::GetPathDirectory(path));
    HeaderCache& cache = header_cache();
    {
        std::lock_guard<std::recursive_mutex> lock(cache.lock);
        // A copy, because opening a candidate can add to the cache through the recursion, which
        // would invalidate iterators into the original.
        const auto entries = cache.entries;
        for (const auto& [candidate, cached] : entries) {
            // Cached headers come from every folder searched so far in this process, so those
            // outside the image's own folder are passed over, as is the image itself.
            if (candidate == path || strcasecmp(std::string(Path::GetPathDirectory(candidate)).c_str(), folder.c_str()) != 0 ||
                !IsParentOf(header, cached))
                continue;
            std::FILE* candidateFp = FileSystem::OpenCFile(candidate.c_str(), "rb");
            if (!candidateFp) continue;
            // The file may have been replaced since it was cached, so its present header has to
            // pass the test too.
            ChdHeader again;
            if (!read_header_of(candidateFp, &again) || !IsParentOf(header, again) || !ImageSeek(candidateFp, 0)) {
                std::fclose(candidateFp);
                continue;
            }
            tried.push_back(candidate);
            if (open_parent(candidate, candidateFp)) {
                LogInfo("Using parent CHD '%s' from cache for '%s'.", file_name(candidate).c_str(), file_name(path).c_str());
                break;
            }
        }
        if (!parent) {
            std::vector<FileSystemFindData> found;
            FileSystem::FindFiles(folder.c_str(), "*.*", FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_HIDDEN_FILES, &found);
            // Sorting makes the choice repeatable: among several suitable parents, the first by
            // name that opens is used.
            std::sort(found.begin(), found.end(),
                      [](const FileSystemFindData& a, const FileSystemFindData& b) { return a.FileName < b.FileName; });
            for (const FileSystemFindData& entry : found) {
                if (!ends_in_chd(entry.FileName) || entry.FileName == path ||
                    std::find(tried.begin(), tried.end(), entry.FileName) != tried.end())
                    continue;
                std::FILE* candidateFp = FileSystem::OpenCFile(entry.FileName.c_str(), "rb");
                if (!candidateFp) continue;
                ChdHeader candidateHeader;
                if (!read_header_of(candidateFp, &candidateHeader) || !ImageSeek(candidateFp, 0)) {
                    std::fclose(candidateFp);
                    continue;
                }
                // Stored before the parent test, so headers that do not fit here are still at hand
                // for a later open.
                cache.put(entry.FileName, candidateHeader);
                if (!IsParentOf(header, candidateHeader)) {
                    std::fclose(candidateFp);
                    continue;
                }
                // From here the file belongs to OpenWithParents, so unlike in the branches above
                // it is not closed on failure.
                if (open_parent(entry.FileName, candidateFp)) {
                    LogInfo("Using parent CHD '%s' for '%s'.", file_name(entry.FileName).c_str(), file_name(path).c_str());
                    break;
                }
            }
        }
    }
    if (!parent) {
        LogFmt(LogLevel::Error, kLogErrorColour,
               "Failed to open CHD '{}': Failed to find parent CHD, it must be in the same directory.", path);
        Error::SetStringView(error, "Failed to find parent CHD, it must be in the same directory.");
        return nullptr;
    }

    // A second object for the same FILE, this time linked to its parent; the first one does not
    // own the file and goes away unused.
    std::unique_ptr<FileObject> child = make_object(fp, parentObject);
    if (!ImageSeek(fp, 0) || (rc = chd_open_core_file(&child->core, CHD_OPEN_READ, parent, &chd)) != CHDERR_NONE) {
        // rc is still CHDERR_NONE when the seek was what failed, so it is given an error to
        // report.
        if (rc == CHDERR_NONE) rc = CHDERR_READ_ERROR;
        LogFmt(LogLevel::Error, kLogErrorColour, "Failed to open CHD '{}': {}", path, chd_error_string(rc));
        Error::SetString(error, chd_error_string(rc));
        return nullptr;
    }
    child->owns = true;
    owned.release();
    m_handles.push_back(chd);
    m_files.push_back(std::move(child));
    return chd;
}

bool ChdFileReader::OpenFile(Error* error) {
    CloseFile();
    std::FILE* fp = FileSystem::OpenCFile(m_filename.c_str(), "rb", error);
    if (!fp) return false;
    m_chd = OpenWithParents(m_filename, fp, error, 0);
    // CloseFile also releases parents that were opened before the chain failed.
    if (!m_chd) {
        CloseFile();
        return false;
    }
    const ChdHeader* header = chd_get_header(m_chd);
    // Created after the whole chain is open, as it decodes through m_chd.
    m_readAhead = std::make_unique<ChdReadAhead>(m_chd, ChdReadAhead::default_threads());
    m_hunkSize = header->hunkbytes;
    m_internalBlockSize = header->unitbytes;
    u64 frames = 0;
    if (ParseTrackFrames(&frames)) {
        // The size covers the first track only: 1000 frames with 2448-byte units give 2,448,000
        // bytes. Without usable track metadata the header's unit count is used instead, which
        // takes in whatever else the image holds.
        m_fileSize = u64(header->unitbytes) * frames;
    } else {
        LogWarning("Failed to parse CHD TOC, file size may be incorrect.");
        m_fileSize = u64(header->unitbytes) * header->unitcount;
    }
    return true;
}

// Walks the track entries by index, trying the newer tag first and then the older one, until
// neither exists. It succeeds only if track 1 was seen, and a malformed line fails the whole
// parse; frames is written on success alone.
bool ChdFileReader::ParseTrackFrames(u64* frames) {
    u64 total = 0;
    bool sawFirst = false;
    for (u32 index = 0;; index++) {
        char line[kMetadataLine + 1] = {};
        u32 length = 0;
        bool v2 = true;
        if (chd_get_metadata(m_chd, kCdTrack2MetadataTag, index, line, kMetadataLine, &length, nullptr, nullptr) !=
            CHDERR_NONE) {
            v2 = false;
            if (chd_get_metadata(m_chd, kCdTrackMetadataTag, index, line, kMetadataLine, &length, nullptr, nullptr) !=
                CHDERR_NONE) {
                if (sawFirst) *frames = total;
                return sawFirst;
            }
        }
        // The reported length may exceed what fits in the buffer; the clamp keeps the terminator
        // within the extra byte at the end.
        line[std::min<size_t>(length, kMetadataLine)] = '\0';
        int track = 0, count = 0, pregap = 0, postgap = 0;
        char type[64] = {}, subtype[64] = {}, pgtype[64] = {}, pgsub[64] = {};
        if (v2) {
            // The widths of 63 leave room for the terminator in the 64-byte buffers. All eight
            // fields must be present.
            if (std::sscanf(line, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d PREGAP:%d PGTYPE:%63s PGSUB:%63s POSTGAP:%d",
                            &track, type, subtype, &count, &pregap, pgtype, pgsub, &postgap) != 8) {
                LogFmt(LogLevel::Error, kLogErrorColour, "Invalid track v2 metadata: '{}'", line);
                return false;
            }
        } else if (std::sscanf(line, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d", &track, type, subtype, &count) != 4) {
            LogFmt(LogLevel::Error, kLogErrorColour, "Invalid track metadata: '{}'", line);
            return false;
        }
        LogFmt(LogLevel::Dev, LogColour::Default, "CHD Track {}: frames:{} pregap:{} postgap:{} type:{} sub:{} pgtype:{} pgsub:{}",
               track, count, pregap, postgap, type, subtype, pgtype, pgsub);
        // Frames, pregap and postgap are added together: FRAMES:1000 PREGAP:150 POSTGAP:0 adds
        // 1150.
        if (track == 1) {
            // Negative counts in a damaged line add nothing.
            total += u64(std::max(pregap, 0)) + u64(std::max(count, 0)) + u64(std::max(postgap, 0));
            sawFirst = true;
        } else {
            LogWarning("  Ignoring track %d in CHD.", track);
        }
    }
}

// One chunk is one hunk: with 19584-byte hunks offset 50000 falls in chunk 2, which starts at
// 39168. Past the end, or with no image open, the chunk is a default one. The last chunk may reach
// beyond m_fileSize.
ThreadedFileReader::Chunk ChdFileReader::GetChunkForOffset(u64 offset) {
    if (offset >= m_fileSize || m_hunkSize == 0) return {};
    const s64 id = s64(offset / m_hunkSize);
    return {id, u64(id) * m_hunkSize, m_hunkSize};
}

// amt tells the failures apart: -1 for an ID out of range or no open image, 0 for a hunk that
// could not be decoded. The returned memory belongs to m_readAhead, so it cannot outlive it.
const u8* ChdFileReader::ReadChunkInPlace(s64 chunkID, s32& amt) {
    amt = -1;
    if (chunkID < 0 || !m_readAhead || chunkID > s64(UINT32_MAX)) return nullptr;
    ChdError rc = CHDERR_NONE;
    const u8* hunk = m_readAhead->hunk(u32(chunkID), rc);
    if (!hunk) {
        LogError("CDVD: chd_read returned error: %s", chd_error_string(rc));
        amt = 0;
        return nullptr;
    }
    amt = s32(m_hunkSize);
    return hunk;
}

// dst must hold a whole hunk. On failure nothing is copied and the -1 or 0 is passed on.
s32 ChdFileReader::ReadChunk(void* dst, s64 chunkID) {
    s32 amt;
    const u8* hunk = ReadChunkInPlace(chunkID, amt);
    if (hunk) std::memcpy(dst, hunk, size_t(amt));
    return amt;
}

bool ChdFileReader::Precache(ProgressCallback* progress, Error* error) {
    if (m_files.empty()) return false;
    // The decoding threads read the files being switched: they stop for the switch and start again after it.
    m_readAhead.reset();
    // The returns after the reset go through here, so reading works again whether or not the
    // precache succeeded.
    const auto restart = [this](bool ok) {
        m_readAhead = std::make_unique<ChdReadAhead>(m_chd, ChdReadAhead::default_threads());
        return ok;
    };
    u64 total = 0;
    // Adds up the whole chain, since the parents are loaded too and the memory check has to cover
    // them.
    for (const auto& object : m_files) total += object_size(&object->core);
    if (!CheckMemoryForPrecache(total, error)) return restart(false);
    progress->SetProgressRange(100);
    u64 done = 0;
    // The chain from the child down; a failure leaves the objects read so far in memory, which is the same
    // data, and the rest on their files.
    for (FileObject* object = m_files.back().get(); object; object = object->parent) {
        const s64 size = object->fp ? FileSystem::GetStreamSize(object->fp) : 0;
        if (size <= 0) {
            Error::SetStringView(error, "Failed to determine file size.");
            return restart(false);
        }
        // The decoder may count on the position it left the file at, so it is restored if loading
        // fails and carried over to the memory copy if it succeeds.
        const s64 position = ImageTell(object->fp);
        if (position < 0) {
            Error::SetStringView(error, "Failed to determine file position.");
            return restart(false);
        }
        std::vector<u8> memory(static_cast<size_t>(size));
        // Each file gets a share of the bar by its size: files of 300 and 100 MB fill 0 to 75 and
        // 75 to 100.
        const u32 first = u32(total ? done * 100 / total : 0);
        const u32 last = u32(total ? (done + u64(size)) * 100 / total : 100);
        if (!ImageSeek(object->fp, 0) ||
            FileSystem::ReadFileWithPartialProgress(object->fp, memory.data(), memory.size(), progress, first, last,
                                                    nullptr, kPrecacheStep) != memory.size()) {
            ImageSeek(object->fp, position);
            Error::SetStringView(error, "Failed to read part of the file.");
            return restart(false);
        }
        done += u64(size);
        object->memory = std::move(memory);
        object->position = position;
        object->precached = true;
        if (object->owns) std::fclose(object->fp);
        // Cleared so that the destructor does not close the file a second time.
        object->fp = nullptr;
    }
    return restart(true);
}

// Handles are closed before the objects are freed, because the decoder reaches its file through
// them. Going from the back closes a child before the parent it reads from.
void ChdFileReader::TrimChain(size_t count) {
    while (m_handles.size() > count) {
        chd_close(m_handles.back());
        m_handles.pop_back();
    }
    while (m_files.size() > count) m_files.pop_back();
}

// The read-ahead goes first, as its threads use the handles closed next. Calling this with nothing
// open does no harm; OpenFile begins with it. The zeroed sizes make GetChunkForOffset return a
// default chunk.
void ChdFileReader::CloseFile() {
    m_readAhead.reset();
    TrimChain(0);
    m_chd = nullptr;
    m_fileSize = 0;
    m_hunkSize = 0;
}

s64 ChdFileReader::GetBlockCount() const {
    const u32 unit = m_internalBlockSize ? m_internalBlockSize : m_blocksize;
    // The smaller of the two is subtracted, so a data offset beyond the end gives 0 blocks instead
    // of wrapping around.
    return s64((m_fileSize - std::min<u64>(m_fileSize, m_dataoffset)) / unit);
}
