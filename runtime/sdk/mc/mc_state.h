// The memory cards' shared state: two ports standing on host folders, the open card files, the one-entry
// result latch that sceMcSync reads, and the card paths resolved against a port's current directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ps2_stubs {

inline constexpr int32_t kMcPorts = 2;
inline constexpr int32_t kMcMaxOpenFiles = 3;

enum McResult : int32_t {
    kMcOk = 0,
    kMcUnformatted = -2,
    kMcNoEntry = -4,
    kMcDenied = -5,
    kMcNotEmpty = -6,
    kMcTooManyOpen = -7,
};

struct McPortState {
    std::string cwd = "/";
    bool formatted = true;
    bool writable = true;
    int64_t lastProbeTime = 0;
};

struct McResultLatch {
    int32_t lastCommand = 0;
    int32_t lastResult = 0;
    bool resultPending = false;
};

struct McOpenFile {
    int32_t descriptor = 0;
    std::FILE* stream = nullptr;
    int32_t port = 0;
    std::filesystem::path hostPath;
};

// Everything mc_state_lock guards; the open streams are closed with their entries.
struct McCardState {
    McPortState ports[kMcPorts];
    McResultLatch latch;
    std::unordered_map<int32_t, McOpenFile> openFiles;
    int32_t nextDescriptor = 0;

    McCardState() = default;
    ~McCardState();
    McCardState(const McCardState&) = delete;
    McCardState& operator=(const McCardState&) = delete;

    // The lowest free descriptor, or kMcTooManyOpen with the stream left to the caller.
    int32_t registerOpenFile(std::FILE* stream, int32_t port, const std::filesystem::path& host);
    // Closes and removes one entry; false when closing reported an error.
    bool closeOpenFile(int32_t descriptor);
    void closeFilesOf(int32_t port); // -1: every port
    void record(int32_t command, int32_t result);
};

McCardState& mc_card_state();
std::mutex& mc_state_lock();
// The save dialog's file-select cursor (game thread only).
int32_t& mc_select_cursor();

bool mc_port_valid(int32_t port, int32_t slot);
std::filesystem::path mc_port_folder(int32_t port);
void mc_ensure_port_folder(int32_t port);
std::vector<std::string> mc_split_path(const std::string& path);
std::string mc_resolve_guest_path(const McPortState& port, const std::string& path);
// False when the card path's host form would leave the port's folder.
bool mc_host_path(int32_t port, const std::string& cardPath, std::filesystem::path& out);
// A real directory: links to directories do not count.
bool mc_is_directory(const std::filesystem::path& p);

struct McSnapshotPort {
    int32_t port = 0;
    std::string cwd;
    bool formatted = false;
    std::filesystem::path hostFolder;
};
struct McSnapshotFile {
    int32_t descriptor = 0;
    int32_t port = 0;
    std::filesystem::path hostPath;
};
struct McStateSnapshot {
    int32_t nextDescriptor = 0, lastCommand = 0, lastResult = 0, selectCursor = 0;
    McSnapshotPort ports[kMcPorts];
    std::vector<McSnapshotFile> files;
};
void mc_state_snapshot(McStateSnapshot& out);

} // namespace ps2_stubs
