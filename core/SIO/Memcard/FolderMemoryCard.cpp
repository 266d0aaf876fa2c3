// A folder card's image: opening, the in-memory system areas built from the host tree, and where the
// bytes of a raw offset live.
#include "core/SIO/Memcard/FolderMemoryCard.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/YAML.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* kSuperblockName = "_zamrix_superblock";
constexpr const char* kIndexName = "_zamrix_index";
// kFileMode equals the mode that WriteEntryMetadata treats as usual. If the two differed, plain
// files would gain metadata files.
constexpr u32 kDirMode = 0x8427, kFileMode = 0x8497, kRootParentMode = 0xA426;

// Copies the value out, as the offset need not be aligned for T. The caller must keep offset plus
// size within the block.
template <typename T>
T field(const u8* block, u32 offset) {
    T v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

// Copies at most one byte less than the field holds, so a name set here ends in a zero; a longer
// host name is cut.
void set_name(McdDirEntry& e, const std::string& name) {
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, name.data(), std::min<size_t>(name.size(), sizeof e.name - 1));
}

McdDirEntry dot_entry(u32 mode, const char* name) {
    McdDirEntry e;
    std::memset(&e, 0, sizeof e);
    e.mode = mode;
    set_name(e, name);
    return e;
}

// One host entry in the order the card shows it.
struct Listed {
    std::string name;
    bool folder;
    s64 order;
    s64 created, modified;
    u64 size;
};

// Bad or missing values never stop the card from opening: the caller's fallback, usually a time
// from the host's file system, takes their place.
s64 index_value(const YAML::Node& node, const char* key, s64 fallback) {
    if (!node.IsMap() || !node[key]) return fallback;
    try {
        return node[key].as<s64>();
    } catch (const YAML::Exception&) {
        return fallback; // a value that is not a number is left out
    }
}

} // namespace

// One listing of a host folder, taken once and shared by the size estimate and the mapping, so
// that both work from the same set of files.
struct FolderMemoryCard::HostFolder {
    std::vector<FileSystemFindData> entries; // by name, bookkeeping files left out
    std::optional<YAML::Node> index;         // its index file, when it has one
    bool meta_folder = false;                // "_zamrix_meta" holds its files' entries
    bool meta_directory = false;             // "_zamrix_meta_directory" holds its own entry

    // NeededClusters skips the index because it needs only sizes. The card's top folder is read as
    // it is, and subfolders may have an empty index rebuilt.
    enum class Index { Skip, Read, ReadRebuildingEmpty };
    HostFolder(const std::string& path, Index read_index);
};

FolderMemoryCard::HostFolder::HostFolder(const std::string& path, Index read_index) {
    std::vector<FileSystemFindData> found;
    FileSystem::FindFiles(path.c_str(), "*",
                          FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_FOLDERS | FILESYSTEM_FIND_HIDDEN_FILES |
                              FILESYSTEM_FIND_RELATIVE_PATHS | FILESYSTEM_FIND_SORT_BY_NAME,
                          &found);
    bool has_index = false;
    for (FileSystemFindData& fd : found) {
        // Names with the bookkeeping prefix never reach the card; they only set the flags below,
        // and only when they are a file or a folder as expected.
        if (fd.FileName.rfind("_zamrix_", 0) != 0) {
            entries.push_back(std::move(fd));
            continue;
        }
        const bool folder = (fd.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY) != 0;
        has_index |= !folder && fd.FileName == kIndexName;
        meta_folder |= folder && fd.FileName == "_zamrix_meta";
        meta_directory |= !folder && fd.FileName == "_zamrix_meta_directory";
    }
    // What the listing does not show is not opened.
    if (read_index == Index::Skip || !has_index) return;
    const std::string index_path = Path::CombinePath(path, kIndexName);
    index = LoadIndexFile(index_path);
    // Only an index that loaded as an empty map is rebuilt. One that does not parse stays as it
    // is, and the folder is mapped without it.
    if (read_index == Index::ReadRebuildingEmpty && index && index->size() == 0) {
        RebuildIndexFile(path);
        index = LoadIndexFile(index_path);
    }
}

namespace {

// The folder's entries in card order: folders in name order first, then files in the index's order.
std::vector<Listed> card_order(const std::vector<FileSystemFindData>& found, const std::optional<YAML::Node>& index) {
    std::vector<Listed> out;
    s64 folder_n = 0, file_n = 0;
    for (const FileSystemFindData& fd : found) {
        Listed l{fd.FileName, (fd.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY) != 0, 0, fd.CreationTime,
                 fd.ModificationTime, fd.Size};
        if (l.folder) {
            l.order = ++folder_n;
        } else {
            // Files that the index does not know get -1, -2, -3 in name order. They sort ahead of
            // indexed files and backwards among themselves: a and b without entries and c with
            // order 1 come out as b, a, c.
            l.order = -(++file_n);
            if (index && (*index)[l.name]) {
                const YAML::Node e = (*index)[l.name];
                l.created = index_value(e, "timeCreated", l.created);
                l.modified = index_value(e, "timeModified", l.modified);
                l.order = index_value(e, "order", l.order);
            }
        }
        out.push_back(std::move(l));
    }
    // Stable, so that of two files with the same order the one earlier by name stays in front and
    // survives the next step.
    std::stable_sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
        return a.folder != b.folder ? a.folder : a.order < b.order;
    });
    // A file whose place equals an earlier one's is left out.
    std::vector<Listed> unique;
    for (Listed& l : out)
        if (l.folder || unique.empty() || unique.back().folder || unique.back().order != l.order)
            unique.push_back(std::move(l));
    return unique;
}

// The entry from a metadata file when there is one; false when it is missing or too short for a name.
bool read_metadata(const std::string& path, McdDirEntry& e, bool& opened) {
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(path.c_str(), "rb");
    opened = fp != nullptr;
    if (!fp) return false;
    return std::fread(&e, 1, sizeof e, fp.get()) >= 96;
}

} // namespace

FolderMemoryCard::FolderMemoryCard() : m_fat(kFatEntries) {
    ResetImage();
}

FolderMemoryCard::~FolderMemoryCard() = default;

// Brings the object back to an erased, unformatted and disabled card. m_cache and m_prewrite are
// emptied here and not written out, so whatever is still wanted from them has to be flushed first.
void FolderMemoryCard::ResetImage() {
    m_superblock.fill(0xFF);
    m_indirect.fill(0xFFFFFFFF);
    std::fill(m_fat.begin(), m_fat.end(), 0xFFFFFFFF);
    m_backup1.fill(0xFF);
    m_backup2.fill(0xFF);
    m_entry_clusters.clear();
    m_cache.clear();
    m_prewrite.clear();
    // The references and the open files point into m_entry_clusters, which is already empty, so
    // they go in the same step and must not be followed in between.
    ClearRefs();
    m_files.CloseAll();
    m_last_write_time = 0;
    m_enabled = false;
    m_frames_until_flush = 0;
    m_filtering = false;
    m_filter.clear();
    m_write_failed = false;
    m_formatted = false;
}

// Reads the layout from the superblock and returns it only when every later table access stays in
// bounds. Everything that indexes the FAT or the block areas goes through it, since the card can
// overwrite the superblock at any time.
std::optional<FolderMemoryCard::Geometry> FolderMemoryCard::ValidGeometry() const {
    const u8* sb = m_superblock.data();
    if (sb[22] != 'o') return std::nullopt;
    if (field<u16>(sb, 40) != kPageData || field<u16>(sb, 42) != 2 || field<u16>(sb, 44) != 16)
        return std::nullopt;
    Geometry g{GetClusterCount(), field<u32>(sb, 52), field<u32>(sb, 56), field<u32>(sb, 60),
               field<u32>(sb, 64),  field<u32>(sb, 68), field<u32>(sb, 80)};
    // Every table the fields index must hold them: a card of at most 64 MB, its data clusters inside it.
    const u32 blocks = g.clusters / 8;
    // A FAT cluster holds 256 entries of four bytes. A card of 8192 clusters needs 32 of them and
    // has 8192 / 8 = 1024 blocks.
    const u32 fat_clusters = (g.clusters + 255) / 256;
    // The allocation end is compared with a difference, not a sum, so a huge value cannot wrap
    // around. The difference itself cannot go below zero, as the test before it ensures that the
    // offset is smaller than the cluster count. The last line makes sure that the FAT clusters
    // that BuildImage places fit on the card.
    const bool fits = g.clusters >= 1024 && g.clusters <= kFatEntries && g.alloc_offset < g.clusters &&
                      g.alloc_end <= g.clusters - g.alloc_offset && g.alloc_end <= kFatEntries && g.root < g.alloc_end &&
                      g.backup1 < blocks && g.backup2 < blocks && g.indirect_first < g.clusters &&
                      fat_clusters <= kIndirectEntries &&
                      1 + fat_clusters + std::max<u32>(g.indirect_first, 7) <= g.clusters;
    if (!fits) return std::nullopt;
    return g;
}

bool FolderMemoryCard::IsFormatted() const {
    return ValidGeometry().has_value();
}

// Zero and all ones stand for a count that was never set; the default then gives loops such as the
// one in Chain a bound even on an unformatted card.
u32 FolderMemoryCard::GetClusterCount() const {
    const u32 c = field<u32>(m_superblock.data(), 48);
    return c == 0 || c == 0xFFFFFFFF ? kDefaultClusters : c;
}

void FolderMemoryCard::OpenForSlot(bool filtering, const std::string& filter) {
    const auto& config = EmuConfig.Mcd[m_slot];
    // A cluster count of 0 keeps the size that the superblock states.
    Open(EmuConfig.GetMemoryCardFullPath(m_slot), config.Enabled, static_cast<CardType>(config.Type), 0, filtering,
         filter);
}

// Starts from a reset image, so each refusal leaves the card disabled. A missing folder is
// created, but a file at that path is refused and not touched.
void FolderMemoryCard::Open(const std::string& path, bool enabled, CardType type, u32 clusters, bool filtering,
                            const std::string& filter) {
    ResetImage();
    m_folder = Path::CollapsePathComponents(path);
    if (!enabled || type != CardType::Folder) return;
    const auto refuse = [&](const char* why) { LogInfo("McdSlot %u: [Folder] %.*s", m_slot, int(std::strlen(why)), why); };
    if (path.empty()) return refuse("[empty filename]");
    if (FileSystem::FileExists(m_folder.c_str())) return refuse("[is file, should be folder]");
    if (!FileSystem::DirectoryExists(m_folder.c_str()) && !FileSystem::CreateDirectoryPath(m_folder.c_str(), false))
        return refuse("[couldn't create folder]");
    LogInfoColor(LogColour::Green, "McdSlot %u: [Folder] %.*s", m_slot, int(m_folder.size()), m_folder.c_str());
    // The flags are set before BuildImage, which reads the filter to choose the folders to show.
    m_enabled = true;
    m_filtering = filtering;
    m_filter = filter;
    BuildImage(clusters);
    m_last_write_time = static_cast<s64>(std::time(nullptr));
    m_frames_until_flush = 0;
}

// Builds the system areas in memory from the host tree. Without a usable superblock it stops early
// and the card stays unformatted, though enabled. The steps depend on each other: the indirect
// table and the FAT come first, then the root's cluster, then the count of free clusters, and the
// host folders last.
void FolderMemoryCard::BuildImage(u32 clusters) {
    FileSystem::ManagedCFilePtr sb =
        FileSystem::OpenManagedCFile(Path::CombinePath(m_folder, kSuperblockName).c_str(), "rb");
    if (sb && std::fread(m_superblock.data(), 1, m_superblock.size(), sb.get()) != m_superblock.size())
        m_superblock.fill(0xFF); // a short superblock is an unformatted card
    sb.reset();
    if (clusters != 0 && clusters != GetClusterCount()) {
        SetCardClusters(clusters);
        CommitBlock(0);
    }
    const std::optional<Geometry> g = ValidGeometry();
    if (!g) {
        if (m_superblock[22] == 'o') LogWarning("FolderMcd: slot %u has an invalid superblock; the card is unformatted.", m_slot);
        return;
    }
    m_formatted = true;
    if (m_filtering)
        LogInfoColor(LogColour::Green, "FolderMcd: Indexing slot %u with filter \"%s\".", m_slot, m_filter.c_str());
    else
        LogInfoColor(LogColour::Green, "FolderMcd: Indexing slot %u without filter.", m_slot);
    const u32 fat_clusters = (g->clusters + 255) / 256;
    // Lays the FAT out in a row behind the indirect table. With that table at cluster 8 the FAT
    // takes clusters 9, 10 and so on; for 32 FAT clusters the last is 40.
    for (u32 i = 0; i < fat_clusters; i++) m_indirect[i] = 1 + i + std::max<u32>(g->indirect_first, 7);
    for (u32 i = 0; i < g->alloc_end; i++) m_fat[i] = kFree;
    McdEntryCluster& root = m_entry_clusters[g->root];
    root.entries[0] = dot_entry(kDirMode, ".");
    // The length of the root's "." entry is the length of the root itself: AppendEntry's callers
    // raise it for each child, and LocateSystemBytes reads it to know how far to search.
    root.entries[0].length = 2;
    root.entries[0].cluster = g->root;
    root.entries[1] = dot_entry(kRootParentMode, "..");
    // Marked as used before StartAllocation counts, so the root's cluster is neither counted as
    // free nor given out again.
    m_fat[g->root] = kLast;
    StartAllocation();
    // The top folder has no parent reference, which is how MapFolder and the path builders
    // recognise it.
    MapFolder(root.entries[0], m_folder, HostFolder(m_folder, HostFolder::Index::Read), nullptr, m_filtering,
              m_filter);
}

u32 FolderMemoryCard::Next(u32 cluster) const {
    return cluster < kFatEntries ? m_fat[cluster] : kLast;
}

// Rounds down to whole thousands and takes one off: 8135 gives 8135 - 135 - 1 = 7999. Below 1000
// the result is 0, and so it is for an unformatted card.
u32 FolderMemoryCard::FreeLimit() const {
    const std::optional<Geometry> g = ValidGeometry();
    if (!g || g->alloc_end == 0) return 0;
    return std::min<u32>(g->alloc_end - (g->alloc_end % 1000) - (g->alloc_end >= 1000 ? 1 : 0), kFatEntries);
}

u32 FolderMemoryCard::FreeCount() const {
    return m_free_count;
}

// Has to run after the FAT is prepared and before the first AllocateCluster, which trusts these
// three members and does not count again.
void FolderMemoryCard::StartAllocation() {
    m_alloc_limit = FreeLimit();
    m_alloc_next = 0;
    m_free_count = 0;
    for (u32 i = 0; i < m_alloc_limit; i++) m_free_count += !(m_fat[i] & kUsed);
}

std::optional<u32> FolderMemoryCard::AllocateCluster() {
    // Only the image build allocates, lowest cluster first, so the search goes on where it stopped.
    for (; m_alloc_next < m_alloc_limit; m_alloc_next++)
        if (!(m_fat[m_alloc_next] & kUsed)) {
            // Handed out as the end of a chain. The caller links it to the cluster before it, if
            // there is one.
            m_fat[m_alloc_next] = kLast;
            m_free_count--;
            return m_alloc_next++;
        }
    return std::nullopt;
}

// Returns a zeroed entry at the end of `dir`, or null when no cluster is free. It does not change
// dir.length; the caller raises it once the entry is to count. The callers keep pointers to
// entries while more clusters are added, so m_entry_clusters must be a container that does not
// move its elements.
McdDirEntry* FolderMemoryCard::AppendEntry(McdDirEntry& dir) {
    const std::vector<u32> chain = Chain(dir.cluster, 0xFFFFFFFF);
    if (chain.empty()) return nullptr;
    const u32 last = chain.back();
    McdEntryCluster* cluster;
    McdDirEntry* entry;
    // Two entries share a cluster. At length 2 a new cluster is linked and its first half used, at
    // length 3 the second half of that cluster, and at length 4 it is time for the next one.
    if (dir.length % 2 == 1) {
        cluster = &m_entry_clusters[last];
        entry = &cluster->entries[1];
    } else {
        const std::optional<u32> c = AllocateCluster();
        if (!c) return nullptr;
        m_fat[last] = kUsed | *c;
        cluster = &m_entry_clusters[*c];
        // The unused second half stays 0xFF like erased flash until an entry is placed there.
        std::memset(cluster, 0xFF, sizeof *cluster);
        entry = &cluster->entries[0];
    }
    std::memset(entry, 0, sizeof *entry);
    return entry;
}

// Counts the clusters for a folder and everything below it. A folder with one file of 1500 bytes
// has 3 entries with the two dot entries, so 2 clusters, and the file takes another 2, which makes
// 4. The sums are 64-bit and clamped at the end, so a huge host tree gives a large number and not
// a small wrapped one.
u32 FolderMemoryCard::NeededClusters(const std::string& host_path, const HostFolder& host) const {
    u64 entries = 2, clusters = 0;
    for (const FileSystemFindData& fd : host.entries) {
        entries++;
        if (fd.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY) {
            const std::string sub = Path::CombinePath(host_path, fd.FileName);
            clusters += NeededClusters(sub, HostFolder(sub, HostFolder::Index::Skip));
        } else {
            clusters += (std::min<u64>(fd.Size, 0xFFFFFFFF) + kClusterData - 1) / kClusterData;
        }
    }
    return static_cast<u32>(std::min<u64>((entries + 1) / 2 + clusters, 0xFFFFFFFF));
}

// Adds the host folder's children to `dir`, whose two dot entries must exist already, and descends
// into subfolders. A child that cannot be added is skipped and the next one tried, so a smaller
// one may still fit.
void FolderMemoryCard::MapFolder(McdDirEntry& dir, const std::string& host_path, const HostFolder& host,
                                 const McdEntryRef* parent, bool filtering, const std::string& filter) {
    std::vector<std::string> parts;
    if (filtering) {
        // The filter is a list split at slashes, and a folder stays when its name contains any one
        // of the parts. With "AB/CD" the folder "XAB12" passes by "AB". An empty part, as after a
        // trailing slash, lets every folder through.
        const std::string list = filter.empty() ? "DATA-SYSTEM/BWNETCNF" : "DATA-SYSTEM/BWNETCNF/" + filter;
        for (size_t start = 0;;) {
            const size_t slash = list.find('/', start);
            parts.push_back(list.substr(start, slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    // The place of the next child within `dir`; 0 and 1 are the dot entries. A subfolder stores
    // its place in its own "." entry, so the number goes up only after a child was added.
    u32 counter = 2;
    for (const Listed& l : card_order(host.entries, host.index)) {
        const std::string path = Path::CombinePath(host_path, l.name);
        if (!l.folder) {
            // Loose files in the card's top folder have no parent reference and are not shown on
            // the card.
            if (parent && MapFile(dir, host_path, path, l.name, l.size, l.created, l.modified, host.meta_folder, parent))
                counter++;
            continue;
        }
        if (filtering && std::none_of(parts.begin(), parts.end(), [&](const std::string& p) {
                return p.empty() || l.name.find(p) != std::string::npos;
            }))
            continue;
        // Listed once: its size, its entry and its own files all come from this listing.
        const HostFolder sub(path, HostFolder::Index::ReadRebuildingEmpty);
        s64 created = l.created, modified = l.modified;
        if (sub.index) {
            const YAML::Node root = (*sub.index)["%ROOT"] ? (*sub.index)["%ROOT"] : (*sub.index)["$ROOT"];
            created = index_value(root, "timeCreated", created);
            modified = index_value(root, "timeModified", modified);
        }
        const u32 needed = NeededClusters(path, sub);
        // The whole folder must fit before anything is allocated. When dir.length is even, its own
        // entry needs one more cluster: a folder needing 4 then asks for 5 free ones.
        if (FreeCount() < static_cast<u64>(needed) + (dir.length % 2 == 0 ? 1 : 0)) {
            LogFmt(LogLevel::Warning, LogColour::Default, "FolderMcd: Memory Card is full, could not add: {}", l.name);
            continue;
        }
        McdDirEntry* e = AppendEntry(dir);
        if (!e) continue;
        dir.length++;
        bool opened = false;
        const bool named =
            sub.meta_directory && read_metadata(Path::CombinePath(path, "_zamrix_meta_directory"), *e, opened);
        if (!opened) {
            e->mode = kDirMode;
            e->created = McdTime::FromUnix(created);
            e->modified = McdTime::FromUnix(modified);
        }
        if (!named) set_name(*e, l.name);
        // Length and cluster are set after the metadata was read, because stored values describe
        // an earlier layout. The length grows again as the children are mapped.
        e->length = 2;
        const std::optional<u32> c = AllocateCluster();
        if (!c) continue;
        e->cluster = *c;
        McdEntryCluster& cl = m_entry_clusters[*c];
        cl.entries[0] = dot_entry(kDirMode, ".");
        cl.entries[0].entry = counter;
        cl.entries[1] = dot_entry(kDirMode, "..");
        // An offset of -1 marks a folder's cluster, while file clusters count from 0. The children
        // keep the address of this reference as their parent.
        const McdEntryRef& ref = SetRef(*c, {parent, e, -1});
        // Filtering applies to the first level only; below a chosen folder everything is mapped.
        MapFolder(*e, path, sub, &ref, false, "");
        counter++;
    }
}

// Gives one host file an entry and a chain of clusters. It returns false before the entry is
// appended when the file cannot be opened for writing or does not fit, so a refused file leaves no
// trace in the directory.
bool FolderMemoryCard::MapFile(McdDirEntry& parent_dir, const std::string& folder, const std::string& path,
                               const std::string& name, u64 listed_size, s64 created, s64 modified, bool has_metadata,
                               const McdEntryRef* parent) {
    const auto relative = [&] { return Path::MakeRelativePath(path, m_folder); };
    // Opened once: the card keeps this handle for the file's reads and writes.
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(path.c_str(), "r+b");
    if (!fp) {
        LogWarning("FolderMcd: Could not open file: %s", relative().c_str());
        return false;
    }
    // The size the listing read a moment ago.
    const u32 size = static_cast<u32>(std::min<u64>(listed_size, 0xFFFFFFFF));
    // Rounded up in 64 bits, as the sum would wrap for a size near the 32-bit limit. A file of
    // 1500 bytes gives (1500 + 1023) / 1024 = 2 clusters, an empty one gives 0.
    const u32 clusters = static_cast<u32>((static_cast<u64>(size) + kClusterData - 1) / kClusterData);
    if (FreeCount() < static_cast<u64>(clusters) + (parent_dir.length % 2 == 0 ? 1 : 0)) {
        LogFmt(LogLevel::Warning, LogColour::Default, "FolderMcd: Memory Card is full, could not add: {}", relative());
        return false;
    }
    McdDirEntry* e = AppendEntry(parent_dir);
    if (!e) return false;
    bool opened = false;
    const bool named =
        has_metadata && read_metadata(Path::CombinePath(Path::CombinePath(folder, "_zamrix_meta"), name), *e, opened);
    if (!opened) {
        e->mode = kFileMode;
        e->created = McdTime::FromUnix(created);
        e->modified = McdTime::FromUnix(modified);
    }
    // With complete metadata the entry keeps the card's own name, which can hold characters that
    // the host name had to replace.
    if (!named) set_name(*e, name);
    e->length = size;
    // Stays like this for an empty file, which owns no cluster.
    e->cluster = kLast;
    u32 previous = kLast;
    for (u32 i = 0; i < clusters; i++) {
        const std::optional<u32> c = AllocateCluster();
        if (!c) break;
        // The first cluster goes into the entry and each further one into the FAT entry of the one
        // before. The reference stores the cluster's position in the file, so a cluster number
        // leads back to a file and an offset in it.
        if (previous == kLast)
            e->cluster = *c;
        else
            m_fat[previous] = kUsed | *c;
        SetRef(*c, {parent, e, static_cast<s32>(i)});
        previous = *c;
    }
    m_files.Adopt(McdEntryRef{parent, e, 0}, std::move(fp), path);
    parent_dir.length++;
    return true;
}

// The table is sized once for the largest card and does not grow afterwards, because child
// references hold addresses of their parents in it; a later resize could leave them dangling.
// m_refs_used is the highest cluster set plus one and limits lookups and clearing.
McdEntryRef& FolderMemoryCard::SetRef(u32 cluster, const McdEntryRef& ref) {
    if (m_refs.empty()) m_refs.resize(kFatEntries);
    m_refs_used = std::max(m_refs_used, cluster + 1);
    return m_refs[cluster] = ref;
}

// Null for a cluster that has no reference, such as a free one or one of the root directory.
const McdEntryRef* FolderMemoryCard::FindRef(u32 cluster) const {
    return cluster < m_refs_used && m_refs[cluster].entry ? &m_refs[cluster] : nullptr;
}

// Tells whether the cluster's reference is `path` itself or one of its ancestors, by comparing
// addresses. The depth limit ends the walk even if the parents form a circle.
bool FolderMemoryCard::OnRefPath(const McdEntryRef* path, u32 cluster) const {
    if (cluster >= m_refs_used) return false;
    const McdEntryRef* slot = &m_refs[cluster];
    for (u32 depth = 0; path && depth <= kMaxDepth + 1; path = path->parent, depth++)
        if (path == slot) return true;
    return false;
}

void FolderMemoryCard::ClearRefs() {
    // Clears the used part and keeps the memory, so opening the next card needs no new table.
    std::fill(m_refs.begin(), m_refs.begin() + m_refs_used, McdEntryRef{});
    m_refs_used = 0;
}

// Follows the FAT from `start` for `count` directory entries, two to a cluster: 5 entries give up
// to 3 clusters, as the count goes 5, 3, 1. A count of 0xFFFFFFFF in effect asks for the whole
// chain. The first cluster is included even for a count of 0.
std::vector<u32> FolderMemoryCard::Chain(u32 start, u32 count) const {
    // Bounded by the card's clusters, whatever the FAT says: a damaged chain cannot loop.
    std::vector<u32> chain;
    for (u32 c = start; c < kFatEntries && chain.size() < GetClusterCount();) {
        chain.push_back(c);
        // The mask removes the used bit; what remains is the next cluster, or all ones at the end
        // of the chain.
        const u32 next = m_fat[c] & kFree;
        if (next == kFree || count <= 2) break;
        count -= 2;
        c = next;
    }
    return chain;
}

// Finds the directory cluster `wanted`, first in the chain of the directory at `start` and then in
// its subfolders. Null means that no directory reached within the depth limit owns it, as with a
// cluster of file data.
McdEntryCluster* FolderMemoryCard::SearchDirectory(u32 start, u32 wanted, u32 count, u32 depth) {
    if (depth > kMaxDepth) return nullptr;
    const std::vector<u32> chain = Chain(start, count);
    if (std::find(chain.begin(), chain.end(), wanted) != chain.end()) {
        // The FAT can link a cluster to a directory before any entry was written to it. It is then
        // created as erased bytes, so the caller has a place to write to.
        auto [it, added] = m_entry_clusters.try_emplace(wanted);
        if (added) std::memset(&it->second, 0xFF, sizeof it->second);
        return &it->second;
    }
    u32 remaining = count;
    for (u32 c : chain) {
        const auto it = m_entry_clusters.find(c);
        if (it != m_entry_clusters.end())
            for (u32 i = 0; i < std::min<u32>(remaining, 2); i++) {
                const McdDirEntry& e = it->second.entries[i];
                if (!e.Exists() || !e.IsDirectory() || e.IsDotEntry()) continue;
                if (McdEntryCluster* hit = SearchDirectory(e.cluster, wanted, e.length, depth + 1)) return hit;
            }
        remaining = remaining > 2 ? remaining - 2 : 0;
    }
    return nullptr;
}

// Turns a raw offset into the address of the matching byte in memory. Null stands for the spare
// bytes of a page, for areas without a table and for clusters that no directory owns, so the
// caller has to handle those itself. The pointer is good up to the end of the page's data at most.
u8* FolderMemoryCard::LocateSystemBytes(u32 offset) {
    const u32 page = offset / kPageRaw, in_page = offset % kPageRaw, cluster = offset / kClusterRaw;
    if (in_page >= kPageData) return nullptr;
    // Comes before the geometry check, because an unformatted card must still be able to read and
    // write its superblock. Raw offset 600 is page 1, byte 72, and so byte 584 of the superblock.
    if (offset < kBlockRaw) return m_superblock.data() + page * kPageData + in_page;
    const std::optional<Geometry> g = ValidGeometry();
    if (!g) return nullptr;
    // A cluster is two pages, so this is the offset within its 1024 data bytes.
    const u32 half = (page % 2) * kPageData + in_page;
    if (cluster < g->alloc_offset || cluster >= g->alloc_offset + g->alloc_end) {
        const u32 block = offset / kBlockRaw;
        if (block == g->backup1) return m_backup1.data() + (page % 16) * kPageData + in_page;
        if (block == g->backup2) return m_backup2.data() + (page % 16) * kPageData + in_page;
        if (cluster == g->indirect_first) return reinterpret_cast<u8*>(m_indirect.data()) + half;
        // Searches the indirect table as it stands now, so the FAT is found wherever the card says
        // it is. If entry 0 names cluster 9, page 19 is the second half of that cluster and starts
        // at FAT entry 128.
        for (u32 i = 0; i < kIndirectEntries; i++)
            if (m_indirect[i] != 0xFFFFFFFF && m_indirect[i] == cluster)
                return reinterpret_cast<u8*>(m_fat.data()) + i * kClusterData + half;
        return nullptr;
    }
    // FAT indexes and directory clusters count from the start of the allocation area, not from the
    // start of the card.
    const u32 d = cluster - g->alloc_offset;
    if (!(m_fat[d] & kUsed)) return nullptr;
    const auto root = m_entry_clusters.find(g->root);
    const u32 root_length = root == m_entry_clusters.end() ? 2 : root->second.entries[0].length;
    McdEntryCluster* hit = SearchDirectory(g->root, d, root_length, 0);
    return hit ? reinterpret_cast<u8*>(hit) + half : nullptr;
}
