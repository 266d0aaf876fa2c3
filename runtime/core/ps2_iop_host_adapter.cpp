/*
 * Gives the IOP services access to EE memory, guest allocation, host files, SIF commands, RPC and
 * the memory card. Guest reads, writes and clears go through resolve, which accepts a range only
 * when it is contiguous in host memory. On the IOP thread, EE writes, clears, SIF commands and EE
 * RPC calls are queued in deferred_ for flushDeferred, while guest heap, audio and memory card
 * calls are refused. lock_iop_host binds a memory base for the length of a scope, and
 * unlock_iop_host restores the one before it. Host files have a table and mutex of their own.
 */
#include "runtime/sdk/mc/mc_handlers.h"
#include "runtime/core/ps2_iop_host_adapter.h"
#include "runtime/sound/vag_sample_cache.h"

#include "iop/host_files/iop_file_table.h"
#include "iop/host_files/iop_guest_path.h"
#include "runtime/module/function_table.h"
#include "runtime/iop_link/iop_thread_flag.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_paths.h"
#include "runtime/sdk/rpc/rpc_iop_callers.h"
#include "runtime/sdk/rpc/rpc_tables.h"
#include "runtime/syscalls/sif_commands.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace qor_runtime {
namespace {

constexpr uint32_t kScratchpadBase = 0x70000000;
constexpr uint32_t kScratchpadSize = 0x4000;
constexpr uint32_t kMainRamMask = 0x1FFFFFF;
constexpr int kMemoryCardOperations = 15;

bool in_scratchpad(uint32_t address) {
    // Bit 31 is ignored, so 0xF0000010 is the same scratchpad byte as 0x70000010.
    const uint32_t a = address & 0x7FFFFFFF;
    return a >= kScratchpadBase && a < kScratchpadBase + kScratchpadSize;
}

// Host pointer of one EE byte: the scratchpad, or main RAM through its mirrors (32 MiB wrap).
// Segments with bit 30 set other than the scratchpad hold no memory the IOP may reach.
uint8_t* ee_byte(uint8_t* base, uint8_t* scratchpad, uint32_t address) {
    // The scratchpad test has to come first, because its addresses also have bit 30 set and the
    // next line would refuse them. Main RAM addresses wrap: 0x82000010 gives offset 0x10.
    if (in_scratchpad(address)) return scratchpad ? scratchpad + (address & (kScratchpadSize - 1)) : nullptr;
    if (address & 0x40000000) return nullptr;
    return base + (address & kMainRamMask);
}

std::string narrow(const std::filesystem::path& path) { return path.string(); }

} // namespace

// Closes the files whose handles were never given to closeHostFile.
PS2IopHostAdapter::~PS2IopHostAdapter() {
    std::lock_guard lock(fileMutex_);
    for (auto& [handle, entry] : files_)
        if (entry.file) std::fclose(entry.file);
    files_.clear();
}

// The bound base applies to callers off the IOP thread; the IOP thread gets the runtime's own main
// RAM whatever scope is open. Null means that there is no memory to reach.
uint8_t* PS2IopHostAdapter::base_for_caller() {
    if (boundBase_ && !on_iop_thread()) return boundBase_;
    return runtime_ ? runtime_->memory().rdram() : nullptr;
}

// Translates both ends of the range and requires their host distance to match the length. For
// 0x01FFFFF0 with length 0x20, the last byte wraps to offset 0xF, below the first, so the range is
// refused instead of running past the end of main RAM. A length of 0 only checks that the address
// itself has memory. The pointer may be used only when ok is true.
uint8_t* PS2IopHostAdapter::resolve(uint32_t address, uint64_t length, bool& ok) {
    ok = false;
    uint8_t* base = base_for_caller();
    if (!base) return nullptr;
    uint8_t* scratchpad = runtime_ ? runtime_->memory().scratchpad() : nullptr;
    uint8_t* first = ee_byte(base, scratchpad, address);
    if (length == 0) {
        ok = first != nullptr;
        return first;
    }
    // The sum is 64-bit so that a range passing the top of the address space is seen and not
    // wrapped.
    const uint64_t last_address = uint64_t(address) + length - 1;
    if (last_address > UINT32_MAX) return nullptr;
    uint8_t* last = ee_byte(base, scratchpad, static_cast<uint32_t>(last_address));
    if (!first || !last || last < first || uint64_t(last - first) + 1 != length) return nullptr;
    ok = true;
    return first;
}

bool PS2IopHostAdapter::readGuest(uint32_t address, void* destination, uint64_t length) {
    if (!destination && length) return false;
    bool ok;
    const uint8_t* p = resolve(address, length, ok);
    // Reads are immediate on the IOP thread too, so they do not show writes that are still waiting
    // in the queue.
    if (ok && length) std::memcpy(destination, p, length);
    return ok;
}

bool PS2IopHostAdapter::writeGuest(uint32_t address, const void* source, uint64_t length) {
    if (!source && length) return false;
    bool ok;
    uint8_t* p = resolve(address, length, ok);
    if (!ok || !length) return ok;
    // The range has been checked by now, so a bad address is reported to the caller even though
    // the write comes later. The bytes are copied because the caller's buffer need not outlive
    // this call.
    if (on_iop_thread()) {
        const auto* bytes = static_cast<const uint8_t*>(source);
        deferred_.push_back({0, address, length, std::vector<uint8_t>(bytes, bytes + length)});
    } else {
        std::memcpy(p, source, length);
    }
    return true;
}

bool PS2IopHostAdapter::clearGuest(uint32_t address, uint64_t length) {
    bool ok;
    uint8_t* p = resolve(address, length, ok);
    if (!ok || !length) return ok;
    if (on_iop_thread())
        deferred_.push_back({1, address, length, {}});
    else
        std::memset(p, 0, length);
    return true;
}

// Gives the offset in main RAM, with the mirrors folded: 0x80100000 becomes 0x100000. The
// scratchpad and other addresses with bit 30 set have no such offset; they return false with
// offset 0.
bool PS2IopHostAdapter::translateEeAddress(uint32_t address, uint32_t& offset) {
    offset = 0;
    if (in_scratchpad(address) || (address >= 0x20000000 && (address & 0x40000000))) return false;
    offset = address & kMainRamMask;
    return true;
}

bool PS2IopHostAdapter::readIopMemory(uint32_t address, void* destination, uint64_t length) {
    return runtime_ && runtime_->iop().iopReadMemory(address, destination, length);
}
bool PS2IopHostAdapter::writeIopMemory(uint32_t address, const void* source, uint64_t length) {
    return runtime_ && runtime_->iop().iopWriteMemory(address, source, length);
}
bool PS2IopHostAdapter::clearIopMemory(uint32_t address, uint64_t length) {
    return runtime_ && runtime_->iop().iopClearMemory(address, length);
}
bool PS2IopHostAdapter::translateIopAddress(uint32_t address, uint32_t& physical) {
    // A length of 0 asks about the address alone. For a valid one the top three bits are dropped,
    // so 0x80010000 becomes 0x10000.
    const bool valid = runtime_ && runtime_->iop().iopRangeValid(address, 0);
    physical = valid ? address & 0x1FFFFFFF : 0;
    return valid;
}

// Kind 1 takes a client record and any other kind a server record. The returned value is an EE
// address, with 0 for failure.
uint32_t PS2IopHostAdapter::allocateScratch(int32_t kind) {
    const bool small = kind == 1;
    const uint32_t size = small ? kRpcClientSlot : kRpcServerSlot;
    // The pools and their counters are the ones SifBindRpc takes its server records from.
    const uint32_t address = rpc_pool_take(small ? RpcPool::Client : RpcPool::Server);
    uint8_t* base = boundBase_ ? boundBase_ : (runtime_ ? runtime_->memory().rdram() : nullptr);
    if (!base) return 0;
    uint8_t* scratchpad = runtime_->memory().scratchpad();
    // Each byte is translated separately, and clearing stops at the first address without memory.
    for (uint32_t i = 0; i < size; ++i) {
        uint8_t* p = ee_byte(base, scratchpad, address + i);
        if (!p) break;
        *p = 0;
    }
    return address;
}

uint32_t PS2IopHostAdapter::allocateGuest(uint32_t size, int32_t alignment) {
    // The caller needs the address at once, so an allocation cannot wait in the queue as a write
    // can.
    if (on_iop_thread()) {
        std::fprintf(stderr, "[qor] allocateGuest reached from the IOP thread (size=%u): refused\n", size);
        return 0;
    }
    return runtime_ ? runtime_->guestMalloc(size, static_cast<uint32_t>(alignment)) : 0;
}

void PS2IopHostAdapter::freeGuest(uint32_t address) {
    if (on_iop_thread()) {
        std::fprintf(stderr, "[qor] freeGuest reached from the IOP thread (0x%08x): ignored\n", address);
        return;
    }
    if (runtime_) runtime_->guestFree(address);
}

void PS2IopHostAdapter::audioCommand(uint32_t command, int32_t function, uint64_t send, uint64_t receive) {
    if (on_iop_thread()) {
        std::fprintf(stderr, "[qor] audioCommand reached from the IOP thread (sid=0x%08x): ignored\n", command);
        return;
    }
    if (!runtime_) return;
    // Each half is an EE address and a size; a range that does not resolve whole is handed on as absent.
    const auto range = [this](uint64_t pair, uint32_t& size) -> const uint8_t* {
        // The size is the upper half and the address the lower: 0x0000004000100000 means 0x40
        // bytes at 0x100000.
        size = uint32_t(pair >> 32);
        bool ok = false;
        const uint8_t* p = size ? resolve(uint32_t(pair), size, ok) : nullptr;
        if (!ok) size = 0;
        return ok ? p : nullptr;
    };
    uint32_t request_size = 0, reply_size = 0;
    const uint8_t* request = range(send, request_size);
    const uint8_t* reply = range(receive, reply_size);
    qor_runtime::vag_cache_sound_request(runtime_->vagSamples(), command, uint32_t(function), request, request_size,
                                         reply, reply_size);
}

std::string PS2IopHostAdapter::hostPathByKind(uint32_t kind) {
    const RuntimePaths& paths = runtime_paths();
    switch (kind) {
    case 1: return narrow(paths.cdRoot);
    case 2: return narrow(paths.discImage);
    case 3: return narrow(paths.hostRoot);
    case 4: return narrow(paths.memoryCardRoot);
    // Unknown kinds fall back to the executable's folder.
    default: return narrow(paths.elfDirectory);
    }
}

std::string PS2IopHostAdapter::hostPathForGuest(std::string_view guestPath) {
    const RuntimePaths& paths = runtime_paths();
    const kiro::iop::IopDeviceFolders folders{paths.hostRoot, paths.cdRoot, paths.memoryCardRoot};
    std::filesystem::path out;
    // An untranslatable path gives an empty string, which openHostFile answers with handle 0, so
    // the result can be passed on without a check.
    return kiro::iop::translate_iop_host_path(guestPath, folders, out) ? narrow(out) : std::string();
}

// Returns a nonzero handle, or 0 on failure. The size is measured once here, and hostFileSize
// later answers from that value, even if the file has grown since.
uint64_t PS2IopHostAdapter::openHostFile(std::string_view hostPath) {
    if (hostPath.empty()) return 0;
    const std::filesystem::path path{std::string(hostPath)};
    if (!kiro::iop::is_openable_host_file(path)) return 0;
    kiro::iop::prefetch_host_file(path);
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (!file) return 0;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        std::fclose(file);
        return 0;
    }
    std::lock_guard lock(fileMutex_);
    uint64_t handle = nextHandle_++;
    // 0 means failure to callers, so a counter that has wrapped to 0 hands out 1 and continues at
    // 2.
    if (handle == 0) {
        handle = 1;
        nextHandle_ = 2;
    }
    files_[handle] = {file, size};
    return handle;
}

bool PS2IopHostAdapter::hostFileSize(uint64_t handle, uint64_t& size) {
    std::lock_guard lock(fileMutex_);
    const auto it = files_.find(handle);
    if (it == files_.end() || !it->second.file) return false;
    size = it->second.size;
    return true;
}

// Reaching the end of the file is not an error: 20 bytes asked for at offset 90 of a 100-byte file
// return true with count 10. The lock covers both seek and read, because users of a handle share
// one file position.
bool PS2IopHostAdapter::readHostFile(uint64_t handle, uint64_t offset, void* buffer, uint64_t length,
                                     uint64_t& count) {
    count = 0;
    if (!buffer && length) return false;
    std::lock_guard lock(fileMutex_);
    const auto it = files_.find(handle);
    // The offset is cast to a signed type below, so values above its 64-bit range are refused
    // first.
    if (it == files_.end() || !it->second.file || offset > uint64_t(INT64_MAX)) return false;
    std::FILE* file = it->second.file;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    if (!length) return true;
    count = std::fread(buffer, 1, length, file);
    if (count < length && std::ferror(file)) {
        // The error flag would otherwise stay set and make a later short read at the end of the
        // file look like a failure.
        std::clearerr(file);
        return false;
    }
    return true;
}

// The entry leaves the table under the lock, so no read can be using the file or find it
// afterwards. The close itself runs outside the lock and does not hold up other files. An unknown
// handle is ignored.
void PS2IopHostAdapter::closeHostFile(uint64_t handle) {
    std::FILE* file = nullptr;
    {
        std::lock_guard lock(fileMutex_);
        const auto it = files_.find(handle);
        if (it == files_.end()) return;
        file = it->second.file;
        files_.erase(it);
    }
    if (file) std::fclose(file);
}

int32_t PS2IopHostAdapter::memoryCard(const kiro::iop::IopMemoryCardRequest& request) {
    if (on_iop_thread()) {
        std::fprintf(stderr, "[qor] memoryCard reached from the IOP thread (op=%d): refused\n", request.operation);
        return -1;
    }
    // Valid operations are 0 to 14; others return -1 without reaching the card code.
    if (request.operation < 0 || request.operation >= kMemoryCardOperations) return -1;
    uint8_t* base = boundBase_ ? boundBase_ : (runtime_ ? runtime_->memory().rdram() : nullptr);
    return ps2_stubs::mc_run_operation(base, runtime_, request.operation, request.args);
}

bool PS2IopHostAdapter::isGuestFunction(uint32_t address) {
    return runtime_ && guest_function_exists(runtime_, address);
}

bool PS2IopHostAdapter::unsupportedCall(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                                        int32_t* result) {
    // The result is set to 0 so that a caller who ignores the false return still reads a defined
    // value.
    if (result) *result = 0;
    return false;
}

bool PS2IopHostAdapter::sendSifCommand(int32_t command, const void* data, uint64_t length) {
    if (on_iop_thread()) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // A queued command keeps its number in the address field and its payload as a copy. True
        // then means queued, not delivered.
        deferred_.push_back({2, static_cast<uint32_t>(command), length,
                             bytes ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>()});
        return true;
    }
    uint8_t* base = boundBase_ ? boundBase_ : (runtime_ ? runtime_->memory().rdram() : nullptr);
    return ps2_stubs::dispatchSifCommand(base, runtime_, static_cast<uint32_t>(command), data, length);
}

uint32_t PS2IopHostAdapter::eeRpcServer(uint32_t sid) {
    return rpc_ee_server_of(sid);
}

bool PS2IopHostAdapter::callEeRpc(const kiro::iop::IopEeRpcCall& call) {
    // Server 0 is refused before the queue, so the caller learns of it on either thread.
    if (call.server == 0) return false;
    if (on_iop_thread()) {
        deferred_.push_back({3, 0, 0, {}, call});
        return true;
    }
    uint8_t* base = boundBase_ ? boundBase_ : (runtime_ ? runtime_->memory().rdram() : nullptr);
    return serve_iop_rpc_call(runtime_, base, call);
}

void PS2IopHostAdapter::log(int level, std::string_view text) {
    const char* tag = level == kiro::iop::log_level::warning ? "[kiroIOP:warning]"
                      : level == kiro::iop::log_level::error ? "[kiroIOP:error]"
                                                             : "[kiroIOP]";
    // One write: stderr is unbuffered, and the guest's lines on stdout must not land inside this one.
    std::string line = std::string(tag) + ' ' + std::string(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Carries out the queued work in the order in which it was queued. It must run off the IOP thread,
// where the calls below would only queue their work again. Their results are dropped, since the
// original callers have already had their answer.
void PS2IopHostAdapter::flushDeferred() {
    if (deferred_.empty()) return;
    // The queue is moved out first, so anything added while it is worked through waits for the
    // next flush and cannot disturb the loop.
    std::vector<Deferred> queue = std::move(deferred_);
    // A moved-from vector has no guaranteed contents; clearing makes it surely empty.
    deferred_.clear();
    for (const Deferred& d : queue) {
        switch (d.kind) {
        // The size comes from the stored bytes, not from the length field, because a command with
        // null data was queued with an empty payload.
        case 2: sendSifCommand(static_cast<int32_t>(d.address), d.data.data(), d.data.size()); break;
        case 3: callEeRpc(d.eeCall); break;
        case 1: clearGuest(d.address, d.length); break;
        default: writeGuest(d.address, d.data.data(), d.length); break;
        }
    }
}

// Takes the mutex, then saves the current base and token in the scope before replacing them. The
// mutex stays locked on return, so each scope has to be given to unlock_iop_host, inner scopes
// before outer ones.
PS2IopHostAdapter::Scope lock_iop_host(PS2IopHostAdapter& adapter, uint8_t* memoryBase) {
    adapter.hostMutex_.lock();
    PS2IopHostAdapter::Scope scope{&adapter.hostMutex_, true, &adapter, adapter.boundBase_, adapter.token_, 0};
    uint64_t token = adapter.tokenCounter_++;
    // Token 0 is skipped when the counter wraps, so no scope is ever given it.
    if (token == 0) {
        token = 1;
        adapter.tokenCounter_ = 2;
    }
    adapter.boundBase_ = memoryBase;
    adapter.token_ = scope.token = token;
    return scope;
}

void unlock_iop_host(PS2IopHostAdapter::Scope& scope) {
    if (!scope.adapter) return;
    // Base and token are restored before the mutex is released, since another thread may bind its
    // own values as soon as it is free.
    scope.adapter->boundBase_ = scope.savedBase;
    scope.adapter->token_ = scope.savedToken;
    if (scope.owns) scope.mutex->unlock();
    // Emptying the scope clears its adapter, so unlocking it a second time does nothing.
    scope = {};
}

} // namespace qor_runtime
