// Directory listings and card information, made up from the host folder: times from the entries'
// last-write times (or the guest clock), attributes from their kind, free space from a write probe.
#include "runtime/sdk/mc/mc_handlers.h"
#include "runtime/sdk/mc/mc_listing.h"
#include "runtime/sdk/mc/mc_state.h"

#include "runtime/base/runtime_log.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/sdk/frame/guest_frame.h"

#include "common/StringUtil.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// Command numbers stored in the latch next to the result, so that the pending result can be told
// apart by the call that made it.
constexpr int32_t kCmdGetInfo = 1, kCmdGetDir = 13;
constexpr int32_t kFreeWhenWritable = 8192;
// The age is compared with a strict greater-than, so a probe's answer is reused until a full
// 1,000,000,000 ns have passed.
constexpr int64_t kProbeReuseNs = 999'999'999;

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The file clock's epoch is left to the implementation, so the time goes through to_sys to become
// Unix seconds. A time that cannot be read gives 0.
int64_t last_write_seconds(const fs::path& p) {
    std::error_code ec;
    const auto t = fs::last_write_time(p, ec);
    if (ec) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(
               fs::file_time_type::clock::to_sys(t).time_since_epoch())
        .count();
}

// Opening the file for writing is the test, so a folder that does not exist answers false. The
// inner scope closes the stream before the removal, since some hosts refuse to delete an open
// file.
bool write_probe(const fs::path& folder) {
    const fs::path probe = folder / ".qor_write_probe";
    bool ok;
    {
        std::ofstream f(probe, std::ios::binary | std::ios::trunc);
        ok = f.is_open();
    }
    if (ok) {
        std::error_code ec;
        fs::remove(probe, ec);
    }
    return ok;
}

} // namespace

// Starts from zeroed bytes, so both times stay zero when the conversion fails. The same time goes
// in at offsets 0 and 8: seconds at +1, then minutes, hours, day and month counted from 1, and the
// full year in two bytes at +6.
std::array<uint8_t, 64> mc_fill_dir_entry(const std::string& name, bool directory, uint32_t size, int64_t time,
                                          bool utc) {
    std::array<uint8_t, 64> e{};
    std::tm tm{};
    const std::time_t t = static_cast<std::time_t>(time);
    if (utc ? gmtime_r(&t, &tm) : localtime_r(&t, &tm)) {
        const uint16_t year = static_cast<uint16_t>(tm.tm_year + 1900);
        for (int at : {0, 8}) {
            e[at + 1] = static_cast<uint8_t>(tm.tm_sec);
            e[at + 2] = static_cast<uint8_t>(tm.tm_min);
            e[at + 3] = static_cast<uint8_t>(tm.tm_hour);
            e[at + 4] = static_cast<uint8_t>(tm.tm_mday);
            e[at + 5] = static_cast<uint8_t>(tm.tm_mon + 1);
            std::memcpy(&e[at + 6], &year, 2);
        }
    }
    const uint32_t bytes = directory ? 0 : size;
    std::memcpy(&e[16], &bytes, 4);
    // The addition carries: 0x8093 + 0x10 is 0x80A3, so a directory has bit 0x20 set and bit 0x10
    // clear. An OR would change nothing, because 0x8093 already holds bit 0x10.
    const uint16_t attr = static_cast<uint16_t>(0x8093 + (directory ? 0x10 : 0));
    std::memcpy(&e[20], &attr, 2);
    // At most 31 bytes are copied, which leaves byte 63 as the terminating zero; a longer name is
    // cut.
    std::memcpy(&e[32], name.data(), std::min<size_t>(name.size(), 31));
    return e;
}

// On a mismatch it returns to the latest star and lets that star take one more character. With
// "*ab" and "aab", the second a fails against b, so the star takes the first a and the rest
// matches. Case counts here, unlike in the sort order.
bool mc_wildcard_match(const std::string& pattern, const std::string& name) {
    size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Bytes compare as unsigned, so those from 0x80 up sort after ASCII whether or not char is signed.
// Names that differ only in ASCII case compare equal.
bool mc_dir_entry_less(const fs::path& a, const fs::path& b) {
    const std::string x = StringUtil::ToLowerString(a.filename().string()), y = StringUtil::ToLowerString(b.filename().string());
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
        return static_cast<unsigned char>(l) < static_cast<unsigned char>(r);
    });
}

// The count or error goes to the latch, while the call itself returns 0 even on failure. The
// lambda lets each early return still reach the one record call under the lock.
void sceMcGetDir(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    const std::string name = read_guest_cstring(rdram, nullptr, arg_u32(*ctx, 2), 1024);
    const int32_t maxent = static_cast<int32_t>(gpr_u32(*ctx, 8));
    const uint32_t table = gpr_u32(*ctx, 9);
    int32_t result;
    {
        std::lock_guard lock(mc_state_lock());
        McCardState& s = mc_card_state();
        result = [&]() -> int32_t {
            if (!mc_port_valid(port, slot)) return kMcNoEntry;
            McPortState& p = s.ports[port];
            if (!p.formatted) return kMcUnformatted;
            mc_ensure_port_folder(port);
            const std::string path = mc_resolve_guest_path(p, name.empty() ? "." : name);
            std::string folder = path, pattern = "*";
            fs::path host;
            const bool wild = path.find_first_of("*?") != std::string::npos;
            if (wild || !(mc_host_path(port, path, host) && mc_is_directory(host))) {
                const size_t slash = path.find_last_of('/');
                folder = slash == 0 ? "/" : path.substr(0, slash);
                pattern = path.substr(slash + 1);
                if (pattern.empty()) pattern = "*";
            }
            if (!mc_host_path(port, folder, host) || !mc_is_directory(host)) return kMcNoEntry;
            // With a session epoch, every entry carries the guest clock's time read as UTC.
            // Without one, files carry their own last-write time and the dot entries the host's
            // present time, both in local time.
            const bool epoch = runtime && kernel_host(runtime).hasSessionEpoch();
            const int64_t now = epoch ? static_cast<int64_t>(kernel_host(runtime).guestClockSeconds())
                                      : static_cast<int64_t>(std::time(nullptr));
            std::vector<std::array<uint8_t, 64>> entries;
            for (const char* dot : {".", ".."})
                if (mc_wildcard_match(pattern, dot)) entries.push_back(mc_fill_dir_entry(dot, true, 0, now, epoch));
            std::vector<fs::path> found;
            std::error_code ec;
            fs::directory_iterator it(host, ec), end;
            if (!ec) {
                for (; it != end; it.increment(ec)) {
                    if (ec) break;
                    found.push_back(it->path());
                }
                // A listing cut short by the file system is this call's failure, not the run's.
                if (ec) return kMcDenied;
            }
            // The host returns entries in no set order; sorting keeps the listing stable and
            // decides which ones survive the cut to maxent. The dot entries stay ahead of them.
            std::sort(found.begin(), found.end(), mc_dir_entry_less);
            for (const fs::path& f : found) {
                const std::string n = f.filename().string();
                if (!mc_wildcard_match(pattern, n)) continue;
                const bool dir = mc_is_directory(f);
                std::error_code size_ec;
                const uint64_t bytes = dir ? 0 : fs::file_size(f, size_ec);
                entries.push_back(mc_fill_dir_entry(n, dir, size_ec ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes),
                                                    epoch ? now : last_write_seconds(f), epoch));
            }
            // Five entries with maxent 3 give a result of 3 and 192 bytes written; a negative
            // maxent gives 0. A zero table address skips the copy but still reports the count.
            const int32_t count = std::min<int32_t>(static_cast<int32_t>(entries.size()), std::max(maxent, 0));
            if (table != 0 && count > 0) {
                uint8_t* out = guest_span(rdram, table, static_cast<uint32_t>(count) * 64);
                if (!out) return kMcDenied;
                for (int32_t i = 0; i < count; ++i)
                    std::memcpy(out + 64 * i, entries[i].data(), 64);
            }
            return count;
        }();
        s.record(kCmdGetDir, result);
    }
    std::ostringstream line;
    line << "[MC] GetDir port=" << port << " '" << name << "' maxent=" << maxent << " -> result=" << result;
    runtime_log_line(line.str());
    set_result(*ctx, 0);
}

void sceMcGetInfo(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    int32_t type = 0, free = 0, format = 0, result = kMcNoEntry;
    {
        std::lock_guard lock(mc_state_lock());
        McCardState& s = mc_card_state();
        if (mc_port_valid(port, slot)) {
            McPortState& p = s.ports[port];
            type = 2;
            format = p.formatted ? 1 : 0;
            if (!p.formatted) {
                result = kMcUnformatted;
            } else {
                result = kMcOk;
                const int64_t now = steady_now_ns();
                // Zero marks a port not yet probed. Polling within the reuse time gets the stored
                // answer and does not touch the disk again.
                if (p.lastProbeTime == 0 || now - p.lastProbeTime > kProbeReuseNs) {
                    p.lastProbeTime = now;
                    p.writable = write_probe(mc_port_folder(port));
                }
                free = p.writable ? kFreeWhenWritable : 0;
            }
        }
        s.record(kCmdGetInfo, result);
    }
    // The three outputs are written on failure too: an invalid port gives zeros, an unformatted
    // card type 2 with free and format 0. A zero address skips just that output.
    const uint32_t words[3][2] = {{arg_u32(*ctx, 2), static_cast<uint32_t>(type)},
                                  {arg_u32(*ctx, 3), static_cast<uint32_t>(free)},
                                  {gpr_u32(*ctx, 8), static_cast<uint32_t>(format)}};
    for (const auto& [address, value] : words)
        if (uint8_t* out = address ? guest_span(rdram, address, 4) : nullptr) std::memcpy(out, &value, 4);
    std::ostringstream line;
    line << "[MC] GetInfo port=" << port << " type=" << type << " free=" << free << " format=" << format
         << " result=" << result;
    runtime_log_line(line.str());
    set_result(*ctx, 0);
}

} // namespace ps2_stubs
