#pragma once
// A host folder presented as a formatted PS2 memory card. Only what the card format needs besides file
// contents lives in memory (superblock, FATs, backup blocks, directory clusters); file data stays in the
// host files. Writes gather in a page cache that goes back to the host two frames after the last access;
// metadata host files cannot hold lives beside them in files named "_zamrix_...".

#include "core/SIO/Memcard/FileMcd.h"

#include "common/Types.h"

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

struct McdTime {
    u8 zero, second, minute, hour, day, month;
    u16 year;

    static McdTime FromUnix(s64 seconds);
    s64 ToUnix() const;
};
static_assert(sizeof(McdTime) == 8);

// The card format's directory entry.
struct McdDirEntry {
    u32 mode; // 0x8000 exists, 0x0020 directory, 0x0010 file; 0xFFFFFFFF a free entry
    u32 length; // bytes of a file, entries of a directory
    McdTime created;
    u32 cluster; // first data cluster; 0xFFFFFFFF for an empty file
    u32 entry; // in a "." entry: the directory's entry number in its parent
    McdTime modified;
    u32 attr;
    u8 reserved1[28];
    char name[32];
    u8 reserved2[416];

    bool Exists() const { return mode != 0xFFFFFFFF && (mode & 0x8000); }
    bool IsDirectory() const { return (mode & 0x8020) == 0x8020; }
    bool IsFile() const { return (mode & 0x8010) == 0x8010; }
    bool IsDotEntry() const;
    std::string Name() const;
};
static_assert(sizeof(McdDirEntry) == 512);
static_assert(offsetof(McdDirEntry, cluster) == 16 && offsetof(McdDirEntry, modified) == 24);
static_assert(offsetof(McdDirEntry, attr) == 32 && offsetof(McdDirEntry, name) == 64);

struct McdEntryCluster {
    McdDirEntry entries[2];
};
static_assert(sizeof(McdEntryCluster) == 1024);

// Which entry owns a data cluster, and the cluster's place in its file (-1 for a directory's cluster).
struct McdEntryRef {
    const McdEntryRef* parent = nullptr;
    McdDirEntry* entry = nullptr;
    s32 index = -1;
};

// Replaces what a host file name cannot hold; true when anything changed. Besides the characters of the
// card format's host rule, '/' and control bytes go, so that no name reaches outside its folder.
bool CleanHostName(std::string& name);

// The open host files of one card, by card path.
class FileAccesHelper {
public:
    ~FileAccesHelper() { CloseAll(); }
    std::FILE* GetFile(const std::string& folder, const McdEntryRef* ref, bool write_metadata);
    // A host file the card opened itself while mapping it.
    template <typename Handle>
    void Adopt(const McdEntryRef& ref, Handle file, const std::string& host_path) {
        Open& slot = m_files[CardPath(&ref)];
        if (slot.file) std::fclose(slot.file);
        slot = Open{file.release(), ref, host_path};
    }
    void CloseUnderPath(const std::string& host_path);
    void CloseAll();
    void FlushAll();
    void ForgetLastMetadata() { m_last_metadata = nullptr; }

    static void WriteEntryMetadata(const std::string& folder, const McdEntryRef* ref);
    static void WriteIndex(const std::string& folder, const McdDirEntry& entry, const McdEntryRef* parent);
    // The host path of an entry: the folder, then the cleaned names from the root; empty when a name
    // would lead outside the folder.
    static std::string HostPath(const std::string& folder, const McdEntryRef* ref, bool* changed = nullptr);
    static std::string CardPath(const McdEntryRef* ref);

private:
    struct Open {
        std::FILE* file = nullptr;
        McdEntryRef ref;
        std::string host_path;
    };
    std::map<std::string, Open> m_files;
    const McdDirEntry* m_last_metadata = nullptr;
};

std::optional<YAML::Node> LoadIndexFile(const std::string& path);
void SaveIndexFile(const std::string& path, const YAML::Node& index);
void RebuildIndexFile(const std::string& folder);

class FolderMemoryCard {
public:
    static constexpr u32 kPageData = 512, kPageRaw = 528, kClusterData = 1024, kClusterRaw = 1056;
    static constexpr u32 kBlockRaw = 8448, kBlockData = 8192, kDefaultClusters = 8192;
    static constexpr u32 kFatEntries = 65536, kIndirectEntries = 256;
    static constexpr u32 kFree = 0x7FFFFFFF, kLast = 0xFFFFFFFF, kUsed = 0x80000000;

    FolderMemoryCard();
    virtual ~FolderMemoryCard();
    FolderMemoryCard(const FolderMemoryCard&) = delete;
    FolderMemoryCard& operator=(const FolderMemoryCard&) = delete;

    void SetSlot(u32 slot) { m_slot = slot; }
    void Open(const std::string& path, bool enabled, CardType type, u32 clusters, bool filtering,
              const std::string& filter);
    void OpenForSlot(bool filtering, const std::string& filter);
    void Close(bool flush);
    bool Reindex(bool filtering, const std::string& filter);

    bool IsEnabled() const { return m_enabled; }
    bool IsFormatted() const;
    u32 GetClusterCount() const;
    s64 GetLastWriteTime() const { return m_last_write_time; }
    const std::string& GetFolderPath() const { return m_folder; }
    // The last write-back could not put some pages on the host: they wait for the next one.
    bool HasUnwrittenPages() const { return m_write_failed; }

    s32 Read(u8* dest, u32 offset, s32 size);
    s32 Write(const u8* src, u32 offset, s32 size);
    s32 EraseBlock(u32 offset);
    // Once per frame: the write-back two frames after the last access.
    void NextFrame();
    void Flush();
    void SetCardClusters(u32 clusters);

    u8* LocateSystemBytes(u32 offset);

private:
    struct Superblock;
    // One host folder as the image build reads it: listed once, with its bookkeeping files noted.
    struct HostFolder;
    struct Geometry {
        u32 clusters, alloc_offset, alloc_end, root, backup1, backup2, indirect_first;
    };

    void ResetImage();
    void BuildImage(u32 clusters);
    // The superblock's geometry when every field fits this card's tables.
    std::optional<Geometry> ValidGeometry() const;
    u32 FreeLimit() const;
    u32 FreeCount() const;
    void StartAllocation();
    std::optional<u32> AllocateCluster();
    McdDirEntry* AppendEntry(McdDirEntry& dir);
    void MapFolder(McdDirEntry& dir, const std::string& host_path, const HostFolder& host, const McdEntryRef* parent,
                   bool filtering, const std::string& filter);
    // path is the folder joined with the name.
    bool MapFile(McdDirEntry& parent_dir, const std::string& folder, const std::string& path, const std::string& name,
                 u64 size, s64 created, s64 modified, bool has_metadata, const McdEntryRef* parent);
    // Owners of data clusters; cluster below kFatEntries.
    McdEntryRef& SetRef(u32 cluster, const McdEntryRef& ref);
    const McdEntryRef* FindRef(u32 cluster) const;
    // The cluster's slot is path or one of its parents: a ref set there would make a loop of parents.
    bool OnRefPath(const McdEntryRef* path, u32 cluster) const;
    void ClearRefs();
    u32 NeededClusters(const std::string& host_path, const HostFolder& host) const;
    McdEntryCluster* SearchDirectory(u32 start, u32 wanted, u32 count, u32 depth);
    // The file cluster of a raw offset with the offset's place in its host file; null for other clusters.
    const McdEntryRef* FileCluster(u32 offset, s64* position) const;
    bool ReadFromFile(u8* dest, u32 offset, u32 size);
    bool WriteToFile(const u8* src, u32 offset, u32 size);
    void FetchPage(u32 page, u8* out);
    enum class Commit { NotCached, Done, Failed };
    Commit CommitPage(u32 page);
    bool CommitBlock(u32 block);
    // Whether each of the cluster's two pages was cached.
    std::array<bool, 2> CommitClusterPages(u32 cluster);
    void CommitDirectoryTree();
    void CommitDirectory(u32 cluster, u32 remaining, const std::string& card_path, const McdEntryRef* parent,
                         u32 depth, std::array<bool, 2> first_written);
    void UpdateDirectoryIndex(const std::string& host_folder, const McdDirEntry& e);

    u32 Next(u32 cluster) const;
    // The clusters of a chain from its first, for a directory of `count` entries (two per cluster).
    std::vector<u32> Chain(u32 start, u32 count) const;
    // Directories nest no deeper than a card path can name.
    static constexpr u32 kMaxDepth = 64;

    std::array<u8, kBlockData> m_superblock;
    std::array<u32, kIndirectEntries> m_indirect;
    std::vector<u32> m_fat; // kFatEntries
    std::array<u8, kBlockData> m_backup1, m_backup2;
    std::map<u32, McdEntryCluster> m_entry_clusters;
    // By cluster, made at the first mapping and never resized, so that the parents the refs point to stay
    // put; the slots below m_refs_used are the ones ever set since the last clear.
    std::vector<McdEntryRef> m_refs;
    u32 m_refs_used = 0;
    std::map<u32, std::array<u8, kPageData>> m_cache;
    std::map<u32, std::array<u8, kPageData>> m_prewrite;
    s32 m_frames_until_flush = 0;
    s64 m_last_write_time = 0;
    FileAccesHelper m_files;
    std::string m_folder;
    u32 m_slot = 0;
    bool m_enabled = false;
    bool m_filtering = false;
    std::string m_filter;
    bool m_write_failed = false;
    bool m_formatted = false;
    u32 m_alloc_limit = 0, m_alloc_next = 0, m_free_count = 0;

    // The directory tree at the start of a write-back.
    struct SnapshotNode {
        McdDirEntry entry;
        std::vector<SnapshotNode> children;
    };
    void TakeSnapshot(std::vector<SnapshotNode>& out, u32 cluster, u32 length, u32 depth);
    void CompareSnapshot(const std::vector<SnapshotNode>& old, u32 cluster, u32 length, const std::string& host,
                         u32 depth);
};
