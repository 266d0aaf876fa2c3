// A folder card's raw reads, writes and erases, and the write-back of the game's changes into the host
// folder two frames after the last access.
#include "core/SIO/Memcard/FolderMemoryCard.h"

#include "core/SIO/Memcard/MemcardEcc.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"
#include "common/Timer.h"
#include "common/YAML.h"

#include <fmt/format.h>

#include <cstring>
#include <ctime>

namespace {

// Flush writes the whole superblock to the first file when a page of block 0 was committed; the
// second is the per-folder YAML index that holds times under "$ROOT" and entries by host name.
constexpr const char* kSuperblockName = "_zamrix_superblock";
constexpr const char* kIndexName = "_zamrix_index";

// Gives the entry's name as the host folder uses it. The changed flag matters to CommitDirectory:
// a name that had to be altered can no longer be recovered from the host name alone, so it forces
// a metadata file.
std::string cleaned(const McdDirEntry& e, bool* changed = nullptr) {
    std::string name = e.Name();
    const bool c = CleanHostName(name);
    if (changed) *changed = c;
    return name;
}

// Compares all 32 name bytes, including those after a terminator, and the file and directory bits
// (0x10 and 0x20). An entry that turned from a file into a directory therefore does not match its
// old self.
bool same_name_and_kind(const McdDirEntry& a, const McdDirEntry& b) {
    return std::memcmp(a.name, b.name, sizeof a.name) == 0 && (a.mode & 0x30) == (b.mode & 0x30);
}

} // namespace

// Looks for the newest copy first: a cached page hides what the card image or the host file holds,
// because writes reach those only at a write-back. A page that none of the three can supply reads
// as erased, 0xFF throughout.
void FolderMemoryCard::FetchPage(u32 page, u8* out) {
    if (const auto it = m_cache.find(page); it != m_cache.end()) {
        std::memcpy(out, it->second.data(), kPageData);
    } else if (const u8* sys = LocateSystemBytes(page * kPageRaw)) {
        std::memcpy(out, sys, kPageData);
    } else if (!ReadFromFile(out, page * kPageRaw, kPageData)) {
        std::memset(out, 0xFF, kPageData);
    }
}

// Offsets here are raw, so they count the 16 spare bytes after every 512 data bytes, while host
// files hold data alone. For a cluster with index 3, an offset 544 bytes into it lies 16 bytes
// into its second page, giving 16 + 512 + 3 * 1024 = 3600 in the host file. The caller must pass
// an offset within a page's data part.
const McdEntryRef* FolderMemoryCard::FileCluster(u32 offset, s64* position) const {
    const std::optional<Geometry> g = ValidGeometry();
    const u32 cluster = offset / kClusterRaw;
    // alloc_end counts from alloc_offset, not from the start of the card, so the subtraction comes
    // before that test; the first test keeps it from wrapping below zero.
    if (!g || cluster < g->alloc_offset || cluster - g->alloc_offset >= g->alloc_end) return nullptr;
    const u32 d = cluster - g->alloc_offset;
    const McdEntryRef* ref = FindRef(d);
    // A ref may outlast the file it was set for, so the FAT must still mark the cluster as used. A
    // negative index means a directory cluster, which has no place in a host file.
    if (!(m_fat[d] & kUsed) || !ref || ref->index < 0) return nullptr;
    *position = (offset % kPageRaw) + ((offset / kPageRaw) % 2) * kPageData + s64{kClusterData} * ref->index;
    return ref;
}

// Returns false when no host file answers or nothing could be read there; the callers then fill
// with 0xFF. A short read still succeeds.
bool FolderMemoryCard::ReadFromFile(u8* dest, u32 offset, u32 size) {
    s64 pos = 0;
    const McdEntryRef* ref = FileCluster(offset, &pos);
    std::FILE* fp = ref ? m_files.GetFile(m_folder, ref, false) : nullptr;
    if (!fp) return false;
    // Always a seek: the same stream may have been written last.
    if (fseeko(fp, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
    const size_t got = std::fread(dest, 1, size, fp);
    // The part of a page past the end of the host file reads as erased card memory. A 100-byte
    // file gives 100 bytes of data and 412 bytes of 0xFF for its first page.
    std::memset(dest + got, 0xFF, size - got);
    return got > 0;
}

// Handles at most one raw page per pass, split into a data part and a spare part. Reading 40 bytes
// from offset 500 takes 12 data bytes and the 16 spare bytes of page 0, then 12 data bytes of page
// 1. A size of zero or less copies nothing but still restarts the write-back countdown.
s32 FolderMemoryCard::Read(u8* dest, u32 offset, s32 size) {
    for (u32 done = 0, n = size > 0 ? static_cast<u32>(size) : 0; done < n;) {
        const u32 a = offset + done, page = a / kPageRaw, o = a % kPageRaw;
        const u32 part = std::min(n - done, kPageRaw - o);
        u8* out = dest + done;
        if (o < kPageData) {
            const u32 m = std::min(part, kPageData - o);
            if (const auto it = m_cache.find(page); it != m_cache.end())
                std::memcpy(out, it->second.data() + o, m);
            else if (const u8* sys = LocateSystemBytes(a))
                std::memcpy(out, sys, m);
            else if (!ReadFromFile(out, a, m))
                std::memset(out, 0xFF, m);
        }
        // Spare bytes are not stored anywhere; they are computed from the page's current data.
        // That needs the full 512 bytes, even when the caller wants a single spare byte.
        if (o + part > kPageData) {
            u8 data[kPageData], spare[kMcdPageSpare];
            FetchPage(page, data);
            McdPageSpare(data, spare, 0xFF);
            // from is where in the spare area the request begins, and skip is how much of this
            // part the data copy above has already filled. At least one of the two is zero:
            // starting at byte 520 gives from 8 and skip 0, starting at byte 500 gives from 0 and
            // skip 12.
            const u32 from = o > kPageData ? o - kPageData : 0;
            const u32 skip = o < kPageData ? kPageData - o : 0;
            std::memcpy(out + skip, spare + from, part - skip);
        }
        done += part;
    }
    // Reads restart the countdown as well as writes, so the write-back waits until the game has
    // left the card alone.
    m_frames_until_flush = 2;
    return 1;
}

// Changes nothing but the page cache; the card image and the host files follow in Flush. Spare
// bytes in the input are passed over, since Read computes them again from the data.
s32 FolderMemoryCard::Write(const u8* src, u32 offset, s32 size) {
    for (u32 done = 0, n = size > 0 ? static_cast<u32>(size) : 0; done < n;) {
        const u32 a = offset + done, page = a / kPageRaw, o = a % kPageRaw;
        const u32 part = std::min(n - done, kPageRaw - o);
        if (o < kPageData) {
            auto it = m_cache.find(page);
            if (it == m_cache.end()) {
                it = m_cache.try_emplace(page).first;
                FetchPage(page, it->second.data());
                m_prewrite[page] = it->second;
            }
            std::memcpy(it->second.data() + o, src + done, std::min(part, kPageData - o));
        }
        done += part;
    }
    m_last_write_time = static_cast<s64>(std::time(nullptr));
    m_frames_until_flush = 2;
    return 1;
}

// Rounds down to the start of the 16-page block, so offset 9000 erases from 8448. The erase goes
// through Write, which means it is cached like other writes and the host files stay untouched
// until the write-back.
s32 FolderMemoryCard::EraseBlock(u32 offset) {
    u8 erased[kPageData];
    std::memset(erased, 0xFF, sizeof erased);
    const u32 block = (offset / kBlockRaw) * kBlockRaw;
    for (u32 i = 0; i < 16; i++) Write(erased, block + i * kPageRaw, kPageData);
    return 1;
}

// An access sets the counter to 2, so the second call without another access flushes. At zero the
// counter rests: pages that a failed write-back left in the cache wait until a new access starts
// it again, or until a Close that flushes.
void FolderMemoryCard::NextFrame() {
    if (m_frames_until_flush > 0 && --m_frames_until_flush == 0) Flush();
}

// Resizes the card by patching a copy of the superblock and sending it through Write, so the new
// geometry takes effect when block 0 is committed. For 8192 clusters the values are 8192, 41,
// 8135, 1023 and 1022: total, allocation offset, allocation end and the two backup blocks. The
// field at offset 60 is left as it was.
void FolderMemoryCard::SetCardClusters(u32 clusters) {
    std::array<u8, kBlockData> sb = m_superblock;
    const u32 values[] = {clusters, clusters / 256 + 9, clusters - clusters / 256 - 25, clusters / 8 - 1,
                          clusters / 8 - 2};
    const u32 offsets[] = {48, 52, 56, 64, 68};
    for (u32 i = 0; i < 5; i++) std::memcpy(sb.data() + offsets[i], &values[i], 4);
    for (u32 i = 0; i < 16; i++) Write(sb.data() + i * kPageData, kPageRaw * i, kPageData);
}

// Moves one cached page to its home, either the card image in memory or a host file. A committed
// page leaves the cache, so iterators to it become invalid. Callers that ask whether the game
// wrote a page test for NotCached, which makes a failed page count as written.
FolderMemoryCard::Commit FolderMemoryCard::CommitPage(u32 page) {
    const auto it = m_cache.find(page);
    if (it == m_cache.end()) return Commit::NotCached;
    if (u8* sys = LocateSystemBytes(page * kPageRaw)) {
        std::memcpy(sys, it->second.data(), kPageData);
    } else if (!WriteToFile(it->second.data(), page * kPageRaw, kPageData)) {
        // The host refused the data: it stays for the next write-back instead of being lost.
        m_write_failed = true;
        return Commit::Failed;
    }
    m_cache.erase(it);
    return Commit::Done;
}

// The |= does not short-circuit, so all 16 pages are committed even after the first one was found.
bool FolderMemoryCard::CommitBlock(u32 block) {
    bool any = false;
    for (u32 p = block * 16; p < block * 16 + 16; p++) any |= CommitPage(p) != Commit::NotCached;
    return any;
}

// The cluster counts from alloc_offset, as directory entries and the FAT do: with an offset of 41,
// cluster 5 is pages 92 and 93. A second call for the same cluster reports false once its pages
// have left the cache, so the first result must be kept if it is needed later.
std::array<bool, 2> FolderMemoryCard::CommitClusterPages(u32 cluster) {
    const std::optional<Geometry> g = ValidGeometry();
    if (!g) return {false, false};
    return {CommitPage((g->alloc_offset + cluster) * 2) != Commit::NotCached,
            CommitPage((g->alloc_offset + cluster) * 2 + 1) != Commit::NotCached};
}

// Relies on refs and entry lengths that are already up to date, which is why Flush commits the
// directories before file data. A true result lets CommitPage drop the page; false keeps it
// cached.
bool FolderMemoryCard::WriteToFile(const u8* src, u32 offset, u32 size) {
    s64 pos = 0;
    const McdEntryRef* ref = FileCluster(offset, &pos);
    // Data of no file's cluster goes nowhere.
    if (!ref) return true;
    std::FILE* fp = m_files.GetFile(m_folder, ref, true);
    if (!fp) return false;
    const s64 length = ref->entry->length;
    std::fflush(fp);
    const s64 host_size = std::clamp<s64>(FileSystem::GetStreamSize(fp), 0, 0xFFFFFFFF);
    // The entry's length caps the write, so padding in the last cluster does not lengthen the host
    // file. With a length of 1300, the page at position 1024 writes 276 bytes, and the page at
    // 1536 has start and end both at 1300.
    const s64 start = std::min(length, pos), end = std::min(length, start + s64{size});
    // Pages arrive in card order, and a file's chain need not run upwards through the card, so a
    // later part can come first. The gap up to it is filled with 0xFF, and the pages that belong
    // there overwrite the filler when their turn comes.
    if (host_size < start) {
        if (fseeko(fp, static_cast<off_t>(host_size), SEEK_SET) != 0) return false;
        for (s64 i = host_size; i < start; i++)
            if (std::fputc(0xFF, fp) == EOF) return false;
    }
    // Tested after the fill, so a page wholly past the file's end can still bring a short host
    // file up to its length.
    if (end <= start) return true;
    if (fseeko(fp, static_cast<off_t>(start), SEEK_SET) != 0) return false;
    return std::fwrite(src, 1, static_cast<size_t>(end - start), fp) == static_cast<size_t>(end - start);
}

// Copies entries by value, because committing directory pages overwrites m_entry_clusters in
// place. The length is in entries, two to a cluster: five entries take two, two and one from three
// clusters. A cluster missing from the map ends the walk.
void FolderMemoryCard::TakeSnapshot(std::vector<SnapshotNode>& out, u32 cluster, u32 length, u32 depth) {
    if (depth > kMaxDepth) return;
    u32 remaining = length;
    for (u32 c : Chain(cluster, length)) {
        const auto it = m_entry_clusters.find(c);
        if (it == m_entry_clusters.end()) break;
        for (u32 i = 0; i < std::min<u32>(remaining, 2); i++) {
            const McdDirEntry& e = it->second.entries[i];
            if (!e.Exists()) continue;
            SnapshotNode node{e, {}};
            // A "." or ".." entry is itself a directory and would lead the walk back to this
            // folder or the one above.
            if (e.IsDirectory() && !e.IsDotEntry()) TakeSnapshot(node.children, e.cluster, e.length, depth + 1);
            out.push_back(std::move(node));
        }
        remaining = remaining > 2 ? remaining - 2 : 0;
    }
}

// The root's first cluster is committed ahead of the walk because its first entry holds the number
// of entries in the root, and the walk needs the new number. The flags are handed on since
// CommitDirectory will find those pages already gone from the cache.
void FolderMemoryCard::CommitDirectoryTree() {
    const std::optional<Geometry> g = ValidGeometry();
    if (!g) return;
    const std::array<bool, 2> root_written = CommitClusterPages(g->root);
    const auto root = m_entry_clusters.find(g->root);
    if (root != m_entry_clusters.end() && root->second.entries[0].Exists())
        CommitDirectory(g->root, root->second.entries[0].length, "", nullptr, 0, root_written);
}

// Sets the two times under "$ROOT" and leaves the other keys alone. An index that cannot be loaded
// is started afresh, an empty one is rebuilt from the folder, and one without a root key is left
// unsaved.
void FolderMemoryCard::UpdateDirectoryIndex(const std::string& host_folder, const McdDirEntry& e) {
    const std::string path = Path::CombinePath(host_folder, kIndexName);
    std::optional<YAML::Node> index = LoadIndexFile(path);
    if (!index) {
        index = YAML::Load("{$ROOT: {timeCreated: 0, timeModified: 0}}");
    } else {
        if (index->size() == 0) {
            RebuildIndexFile(host_folder);
            index = LoadIndexFile(path);
            if (!index) return;
        }
        // Lookups go through a const reference because asking a non-const YAML node for a missing
        // key can add that key.
        const YAML::Node& view = *index;
        if (view["%ROOT"]) {
            (*index)["$ROOT"] = YAML::Clone(view["%ROOT"]);
            index->remove("%ROOT");
        }
        if (!view["$ROOT"]) return;
    }
    (*index)["$ROOT"]["timeCreated"] = e.created.ToUnix();
    (*index)["$ROOT"]["timeModified"] = e.modified.ToUnix();
    SaveIndexFile(path, *index);
}

// Walks a directory depth first, bringing host folders, metadata and indexes up to date and
// assigning data clusters to their owners. A directory's pages are committed before its children
// are visited, because the children's first clusters and lengths come from those entries.
// card_path is relative to the card's folder and ends in a slash, except at the root, where it is
// empty.
void FolderMemoryCard::CommitDirectory(u32 cluster, u32 remaining, const std::string& card_path,
                                       const McdEntryRef* parent, u32 depth, std::array<bool, 2> first_written) {
    if (depth > kMaxDepth) return;
    const std::vector<u32> chain = Chain(cluster, remaining);
    for (size_t ci = 0; ci < chain.size(); ci++) {
        const u32 c = chain[ci];
        // An entry whose page the game did not write since the last write-back has nothing new for the
        // host: its folder, metadata and index stay as they are.
        std::array<bool, 2> written = CommitClusterPages(c);
        // CommitDirectoryTree has already taken the root's first cluster out of the cache, so its
        // result is merged in here; otherwise changes to those entries would look like no change.
        if (ci == 0) written = {written[0] || first_written[0], written[1] || first_written[1]};
        const auto it = m_entry_clusters.find(c);
        if (it == m_entry_clusters.end()) break;
        for (u32 i = 0; i < std::min<u32>(remaining, 2); i++) {
            McdDirEntry& e = it->second.entries[i];
            // Deleted entries are passed over here; CompareSnapshot deals with what they leave on
            // the host.
            if (!e.Exists() || e.IsDotEntry()) continue;
            bool changed = false;
            const std::string name = cleaned(e, &changed);
            const std::string host = Path::CombinePath(Path::CombinePath(m_folder, card_path), name);
            if (e.IsDirectory()) {
                if (!FileSystem::DirectoryExists(host.c_str())) FileSystem::CreateDirectoryPath(host.c_str(), false);
                if (written[i]) {
                    const std::string meta = Path::CombinePath(host, "_zamrix_meta_directory");
                    // The host folder speaks for itself when its name needed no cleaning, its mode
                    // is 0x8427 and its attr is 0. In that case a metadata file from an earlier
                    // state is removed, so that it cannot override the entry.
                    if (changed || e.mode != 0x8427 || e.attr != 0)
                        FileSystem::WriteBinaryFile(meta.c_str(), &e, sizeof e);
                    else if (FileSystem::FileExists(meta.c_str()))
                        FileSystem::DeleteFilePath(meta.c_str());
                    UpdateDirectoryIndex(host, e);
                }
                // A cluster past the FAT has no chain, so nothing below it to commit; one of a folder above
                // would make the folder its own ancestor.
                if (e.cluster < kFatEntries && !OnRefPath(parent, e.cluster)) {
                    // The ref lives in m_refs, whose slots stay put, so the entries below can keep
                    // a pointer to it as their parent.
                    const McdEntryRef& ref = SetRef(e.cluster, {parent, &e, -1});
                    CommitDirectory(e.cluster, e.length, card_path + name + "/", &ref, depth + 1, {false, false});
                }
                continue;
            }
            // Numbers the file's clusters from 0 along the FAT chain; FileCluster turns that
            // number into a host file position. This must come before the data pages are
            // committed, because WriteToFile discards data of a cluster without an owner.
            if (e.cluster != kLast) {
                s32 index = 0;
                for (u32 fc : Chain(e.cluster, 0xFFFFFFFF)) {
                    if (OnRefPath(parent, fc)) break; // the chain runs into a folder above it
                    SetRef(fc, {parent, &e, index++});
                }
            }
            // An empty file has no data page that would make the host file appear, so it is
            // created here. The existence test matters because opening with "wb" would empty a
            // file that is already there.
            if (e.length == 0 && !FileSystem::FileExists(host.c_str())) {
                const std::string folder(Path::GetPathDirectory(host));
                if (!FileSystem::DirectoryExists(folder.c_str())) FileSystem::CreateDirectoryPath(folder.c_str(), false);
                FileSystem::ManagedCFilePtr created = FileSystem::OpenManagedCFile(host.c_str(), "wb");
            }
            if (written[i]) FileAccesHelper::WriteIndex(m_folder, e, parent);
        }
        remaining = remaining > 2 ? remaining - 2 : 0;
    }
}

// Matches the entries from before the write-back with the directory as it is now. A surviving
// directory is searched further, a surviving file may have cached pages dropped, and an entry that
// is gone has its host file or folder renamed. It must run after the directories are committed and
// before the file data is.
void FolderMemoryCard::CompareSnapshot(const std::vector<SnapshotNode>& old, u32 cluster, u32 length,
                                       const std::string& host, u32 depth) {
    if (depth > kMaxDepth) return;
    const std::optional<Geometry> g = ValidGeometry();
    if (!g) return;
    const std::vector<u32> chain = Chain(cluster, length);
    for (const SnapshotNode& node : old) {
        const McdDirEntry& was = node.entry;
        if (!was.Exists() || was.IsDotEntry()) continue;
        const McdDirEntry* found = nullptr;
        u32 remaining = length;
        for (u32 c : chain) {
            const auto it = m_entry_clusters.find(c);
            if (it == m_entry_clusters.end()) break;
            for (u32 i = 0; i < std::min<u32>(remaining, 2) && !found; i++)
                if (it->second.entries[i].Exists() && same_name_and_kind(it->second.entries[i], was))
                    found = &it->second.entries[i];
            remaining = remaining > 2 ? remaining - 2 : 0;
        }
        const std::string name = cleaned(was);
        if (found && found->IsDirectory()) {
            CompareSnapshot(node.children, found->cluster, found->length, host + name + "/", depth + 1);
        } else if (found) {
            // A file qualifies for the page comparison below when both times, its length and its
            // first cluster are unchanged; otherwise its cached pages stay for the commit.
            const bool unchanged = std::memcmp(&found->modified, &was.modified, 8) == 0 &&
                                   std::memcmp(&found->created, &was.created, 8) == 0 &&
                                   found->length == was.length && found->cluster == was.cluster;
            // An empty file's cluster is 0xFFFFFFFF, so the range test skips it too.
            if (!unchanged || found->cluster >= g->alloc_end) continue;
            // Pages the game rewrote with what they held need no host write.
            for (u32 c : Chain(found->cluster, 0xFFFFFFFF))
                for (u32 p = (g->alloc_offset + c) * 2; p < (g->alloc_offset + c) * 2 + 2; p++) {
                    const auto cached = m_cache.find(p);
                    const auto before = m_prewrite.find(p);
                    if (cached != m_cache.end() && before != m_prewrite.end() && cached->second == before->second)
                        m_cache.erase(cached);
                }
        } else {
            const std::string folder = Path::CombinePath(m_folder, host);
            const std::string from = Path::CombinePath(folder, name);
            // A file deleted on the card is kept on the host under this prefix, in the same
            // folder.
            const std::string to = Path::CombinePath(folder, "_zamrix_deleted_" + name);
            // Open streams are closed first: some systems refuse to rename an open file, and on
            // others the stream would go on writing to the renamed one.
            m_files.CloseUnderPath(from);
            if (FileSystem::DirectoryExists(to.c_str())) FileSystem::RecursiveDeleteDirectory(to.c_str());
            if (FileSystem::FileExists(from.c_str()) || FileSystem::DirectoryExists(from.c_str()))
                FileSystem::RenamePath(from.c_str(), to.c_str());
            const std::string index_path = Path::CombinePath(folder, kIndexName);
            if (std::optional<YAML::Node> index = LoadIndexFile(index_path);
                index && static_cast<const YAML::Node&>(*index)[name]) {
                index->remove(name);
                SaveIndexFile(index_path, *index);
            }
        }
    }
}

// Works from the structures outwards: superblock, backup blocks, FAT, directories, then file data.
// Each stage is found through the ones before it, so the order must stay.
void FolderMemoryCard::Flush() {
    if (m_cache.empty()) return;
    LogInfo("FolderMcd: Writing data for slot %u to file system...", m_slot);
    const Timer::Value start = Timer::GetCurrentValue();
    m_write_failed = false;
    // Taken before the first commit, while m_entry_clusters still shows the directories as the
    // last write-back left them.
    std::vector<SnapshotNode> snapshot;
    if (const std::optional<Geometry> g = ValidGeometry()) {
        const auto root = m_entry_clusters.find(g->root);
        if (root != m_entry_clusters.end()) TakeSnapshot(snapshot, g->root, root->second.entries[0].length, 0);
    }
    if (CommitBlock(0)) {
        const std::string path = Path::CombinePath(m_folder, kSuperblockName);
        FileSystem::WriteBinaryFile(path.c_str(), m_superblock.data(), m_superblock.size());
        if (m_superblock[22] == 'o' && !ValidGeometry())
            LogWarning("FolderMcd: slot %u was given an invalid superblock; the card is unformatted.", m_slot);
    }
    // Read again because committing block 0 may have changed the geometry. If it is not valid, the
    // remaining pages stay in the cache.
    const std::optional<Geometry> g = ValidGeometry();
    if (!g) return;
    CommitBlock(g->backup1);
    CommitBlock(g->backup2);
    // Anything but 0xFF in the first four bytes of the second backup block stops the write-back
    // before the FAT, directories and file data are touched. Their pages stay cached for a later
    // one.
    if (m_backup2[0] != 0xFF || m_backup2[1] != 0xFF || m_backup2[2] != 0xFF || m_backup2[3] != 0xFF) {
        LogWarning("FolderMcd: Aborting flush of slot %u, emulation was interrupted during save process!", m_slot);
        return;
    }
    // These clusters count from the start of the card, unlike those of CommitClusterPages. Zero
    // and values past the card are skipped, so unused slots of m_indirect do no harm.
    const auto commit_cluster = [&](u32 k) {
        if (k != 0 && k < g->clusters) {
            CommitPage(2 * k);
            CommitPage(2 * k + 1);
        }
    };
    // This cluster goes first because the loop after it reads m_indirect to learn which clusters
    // to commit. Both must be done before the directories, whose chains are followed through the
    // FAT.
    commit_cluster(g->indirect_first);
    for (u32 k : m_indirect) commit_cluster(k);
    CommitDirectoryTree();
    const auto root = m_entry_clusters.find(g->root);
    if (root != m_entry_clusters.end())
        CompareSnapshot(snapshot, g->root, root->second.entries[0].length, "", 0);
    // What is left is mainly file data, whose owners and lengths are now current. The iterator
    // moves on before CommitPage, which erases the page's cache entry on success.
    for (auto it = m_cache.begin(); it != m_cache.end() && it->first < 2 * g->clusters;) {
        const u32 page = (it++)->first;
        CommitPage(page);
    }
    m_files.FlushAll();
    m_files.ForgetLastMetadata();
    // A page's m_prewrite copy is kept just as long as the page itself is still waiting in the
    // cache.
    for (auto it = m_prewrite.begin(); it != m_prewrite.end();)
        it = m_cache.count(it->first) ? std::next(it) : m_prewrite.erase(it);
    if (m_write_failed) {
        const std::string card(Path::GetPathFileName(m_folder));
        LogError("FolderMcd: %zu pages of slot %u could not reach the host folder %s; they are kept for the next "
                 "write-back.",
                 m_cache.size(), m_slot, m_folder.c_str());
        ImGuiManager::QueueOSDMessage(
            fmt::format("MemoryCardWriteFailed{}", m_slot), "\u2364",
            fmt::format(fmt::runtime(Host::TranslateView("MemoryCard", "Memory Card '{}' could not be written to "
                                                                       "its folder; the game's data is kept.")),
                        card),
            10.0f);
    }
    LogInfo("FolderMcd: Done! Took %.2f ms.", Timer::TicksToSeconds(Timer::GetCurrentValue() - start) * 1000.0);
}

// Without flush, cached writes are discarded. The host files are closed before the refs are
// cleared, because the open files hold refs whose parents point into m_refs. A second call does
// nothing.
void FolderMemoryCard::Close(bool flush) {
    if (!m_enabled) return;
    if (flush) Flush();
    m_cache.clear();
    m_prewrite.clear();
    m_files.CloseAll();
    ClearRefs();
    m_enabled = false;
}

// Returns true when the card was closed and opened again, false when it is disabled or the filter
// settings are the same. Pending writes are flushed first, since the image is built anew from the
// host folder.
bool FolderMemoryCard::Reindex(bool filtering, const std::string& filter) {
    if (!m_enabled || (filtering == m_filtering && filter == m_filter)) return false;
    Close(true);
    OpenForSlot(filtering, filter);
    return true;
}
