/*
 * Runs a TCP server on its own thread that answers batches of binary commands. Initialize opens
 * the listening socket and starts server_thread, which accepts a client and stays in client_loop
 * until that client leaves. client_loop cuts the byte stream into messages by their leading size,
 * lets parse run the commands and build the answers, and puts the reply's size and result byte in
 * front. Both sides share one Server object; Deinitialize ends the thread through its end flag and
 * by shutting the sockets down.
 */
#include "core/RemoteAccess/RemoteAccessServer.h"

#include "core/ee/vtlb/Vtlb.h"

#include "common/Console.h"
#include "common/Threading.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace RemoteAccessServer {
namespace {

enum Opcode : u8 {
    MsgRead8 = 0, MsgRead16, MsgRead32, MsgRead64, MsgWrite8, MsgWrite16, MsgWrite32, MsgWrite64, MsgVersion,
    MsgSaveState, MsgLoadState, MsgTitle, MsgID, MsgUUID, MsgGameVersion, MsgStatus
};

constexpr u8 kOk = 0x00, kFail = 0xFF;
constexpr u32 kHeaderSize = 5;
// The last reply byte the answers may reach.
constexpr u32 kReplyLimit = kReplyBufferSize - 1;

// The descriptors and the end flag are atomic because the server thread and the thread calling
// Deinitialize both use them. The two buffers belong to the server thread while it runs.
struct Server {
    std::atomic<int> listen_fd{-1};
    std::atomic<int> client_fd{-1};
    std::atomic<bool> end{true};
    s32 slot = 0;
    std::thread thread;
    std::vector<u8> receive, reply;
    Hooks hooks;
};

Server& server() {
    static Server s;
    return s;
}

// Copying avoids an unaligned access, as a value may start at any byte of a batch; the bytes are
// taken in the host's order.
template <typename T>
T take(const u8* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void put(u8* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// One batch: false when it fails as a whole (commands before the failing one have taken effect).
bool parse(const u8* batch, u32 size, u8* reply, u32* length) {
    const Hooks& h = server().hooks;
    u32 p = 0, L = kHeaderSize;
    const auto vm_valid = [&h] { return h.is_vm_valid && h.is_vm_valid(); };
    // Room for an answer of n bytes.
    const auto room = [&L](u32 n) { return L + n <= kReplyLimit; };
    const auto put_string = [&](const std::string& text) {
        // The length counts the closing zero byte: the eight hex digits of the CRC give 9, and the
        // answer takes 4 + 9 = 13 bytes.
        const u32 n = static_cast<u32>(text.size()) + 1;
        if (!room(4 + n)) return false;
        put<u32>(reply + L, n);
        std::memcpy(reply + L + 4, text.c_str(), n);
        L += 4 + n;
        return true;
    };
    while (p < size) {
        const u8 op = batch[p++];
        const u32 left = size - p;
        // The version and the status are answered without a VM. Codes above MsgStatus pass this
        // test too, but end in the default case, which fails the batch.
        if (op != MsgVersion && op != MsgStatus && op <= MsgStatus && !vm_valid()) return false;
        switch (op) {
        case MsgRead8: case MsgRead16: case MsgRead32: case MsgRead64: {
            // The read codes run from 0 to 3, so the code itself is the power of two: MsgRead32 is
            // 2 and gives 4 bytes.
            const u32 width = 1u << op;
            if (left < 4 || !room(width)) return false;
            const u32 address = take<u32>(batch + p);
            p += 4;
            bool valid = false;
            u64 v = 0;
            switch (op) {
            case MsgRead8: v = VtlbRamRead8(address, &valid); break;
            case MsgRead16: v = VtlbRamRead16(address, &valid); break;
            case MsgRead32: v = VtlbRamRead32(address, &valid); break;
            default: v = VtlbRamRead64(address, &valid); break;
            }
            // An address without RAM behind it reads as 0.
            if (!valid) v = 0;
            // Copying the first bytes of the 64-bit value yields its low part on a little-endian
            // host, which narrow reads depend on.
            std::memcpy(reply + L, &v, width);
            L += width;
            break;
        }
        case MsgWrite8: case MsgWrite16: case MsgWrite32: case MsgWrite64: {
            const u32 width = 1u << (op - MsgWrite8);
            // Both the address and the value must still be in the batch, so MsgWrite16 needs 4 + 2
            // = 6 bytes after its code.
            if (left < 4 + width) return false;
            const u32 address = take<u32>(batch + p);
            u64 v = 0;
            std::memcpy(&v, batch + p + 4, width);
            p += 4 + width;
            // Writes reach RAM pages only; others are dropped.
            switch (op) {
            case MsgWrite8: { const u8 x = static_cast<u8>(v); VtlbRamWrite8(address, &x); break; }
            case MsgWrite16: { const u16 x = static_cast<u16>(v); VtlbRamWrite16(address, &x); break; }
            case MsgWrite32: { const u32 x = static_cast<u32>(v); VtlbRamWrite32(address, &x); break; }
            default: VtlbRamWrite64(address, &v); break;
            }
            break;
        }
        case MsgVersion:
            if (!put_string("ZAMRIX qor")) return false;
            break;
        case MsgSaveState: case MsgLoadState: {
            if (left < 1) return false;
            const u8 slot = batch[p++];
            void (*post)(u8) = op == MsgSaveState ? h.save_state : h.load_state;
            // The command adds nothing to the reply, so a success result says that the request was
            // handed over, not that the state was saved or loaded.
            if (post) post(slot);
            break;
        }
        case MsgTitle:
            if (!put_string(h.title ? h.title() : std::string())) return false;
            break;
        case MsgID:
            if (!put_string(h.serial ? h.serial() : std::string())) return false;
            break;
        case MsgUUID:
            if (!put_string(fmt::format("{:08x}", h.crc ? h.crc() : 0))) return false;
            break;
        case MsgGameVersion:
            if (!put_string(h.version ? h.version() : std::string())) return false;
            break;
        case MsgStatus:
            if (!room(4)) return false;
            put<u32>(reply + L, h.status ? h.status() : 2);
            L += 4;
            break;
        default:
            return false;
        }
    }
    *length = L;
    // An empty batch also ends here and succeeds with just the 5 header bytes.
    return true;
}

bool send_all(int fd, const u8* data, u32 size) {
    u32 sent = 0;
    while (sent < size) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE, which would end the process by
        // default.
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<u32>(n);
    }
    return true;
}

// Receives until at least want bytes are in the buffer; false when the client went away.
bool receive_until(int fd, std::vector<u8>& buffer, u32* have, u32 want) {
    while (*have < want) {
        // This asks for as much as the buffer still has room for, so it can return more than was
        // wanted; have counts the surplus for the next message.
        const ssize_t n = ::recv(fd, buffer.data() + *have, buffer.size() - *have, 0);
        if (n <= 0) return false;
        *have += static_cast<u32>(n);
    }
    return true;
}

void client_loop(int fd) {
    Server& s = server();
    u32 have = 0;
    while (!s.end) {
        if (!receive_until(fd, s.receive, &have, 4)) return;
        // The size includes its own 4 bytes, which is why 4 is the smallest valid one and parse
        // gets size - 4.
        const u32 size = take<u32>(s.receive.data());
        // A size outside the bounds leaves no way to find the next message: the connection ends.
        if (size < 4 || size > kReceiveBufferSize) {
            LogWarning("Remote access: Message size %u is out of bounds, closing the connection.", size);
            return;
        }
        if (!receive_until(fd, s.receive, &have, size)) return;
        u32 length = kHeaderSize;
        const bool ok = parse(s.receive.data() + 4, size - 4, s.reply.data(), &length);
        // Answers gathered before the failure are dropped, so a failed batch is always answered by
        // 5 bytes: the length 5 and kFail.
        if (!ok) length = kHeaderSize;
        put<u32>(s.reply.data(), length);
        s.reply[4] = ok ? kOk : kFail;
        if (!send_all(fd, s.reply.data(), length)) return;
        // Bytes of the next message that came with this one move to the front.
        std::memmove(s.receive.data(), s.receive.data() + size, have - size);
        // With 20 bytes received and a message of 12, the 8 left over now start the buffer, and
        // the next pass may need no recv at all.
        have -= size;
    }
}

void server_thread() {
    Threading::SetCurrentThreadName("Remote Access Server");
    Server& s = server();
    while (!s.end) {
        const int fd = ::accept4(s.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (s.end) break;
            continue;
        }
        s.client_fd = fd;
        LogInfo("Remote access: New client with FD %d connected.", fd);
        client_loop(fd);
        LogInfo("Remote access: Client disconnected.");
        // The exchange hands the descriptor to exactly one closer: whichever of this thread and
        // Deinitialize gets a value other than -1 closes it.
        const int mine = s.client_fd.exchange(-1);
        if (mine >= 0) ::close(mine);
    }
}

// Deinitialize also copes with a start that got only partway: it skips sockets still at -1 and a
// thread that was never started.
bool fail(const char* message) {
    LogFmt(LogLevel::Error, LogColour::StrongRed, "{}", message);
    Deinitialize();
    return false;
}

} // namespace

void SetHooks(const Hooks& hooks) { server().hooks = hooks; }
Hooks& GetHooks() { return server().hooks; }

bool Initialize(s32 slot) {
    Server& s = server();
    // Cleared before the thread starts, as server_thread would otherwise leave its loop at once.
    // An earlier run must have been ended by Deinitialize, because assigning to a joinable
    // std::thread terminates the program.
    s.end = false;
    s.slot = slot;
    if (slot < 0 || slot > 65535) return fail("Remote access: Cannot open socket! Shutting down...");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail("Remote access: Cannot open socket! Shutting down...");
    s.listen_fd = fd;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u16>(slot));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return fail("Remote access: Error while binding to socket! Shutting down...");
    if (::listen(fd, 4096) != 0) return fail("Remote access: Cannot listen for connections! Shutting down...");
    // The buffers get their full size before the thread starts, since receive_until and parse
    // write into them without growing them.
    s.receive.resize(kReceiveBufferSize);
    s.reply.resize(kReplyBufferSize);
    s.thread = std::thread(server_thread);
    return true;
}

void Deinitialize() {
    Server& s = server();
    // Set before the client is looked up: if the thread stores a newly accepted client just after
    // that lookup, its loop still sees the flag and returns without waiting in recv.
    s.end = true;
    // Shutting the sockets down wakes the thread from accept and recv; it closes the client itself.
    const int listen_fd = s.listen_fd.exchange(-1);
    if (listen_fd >= 0) ::shutdown(listen_fd, SHUT_RDWR);
    if (const int client = s.client_fd.load(); client >= 0) ::shutdown(client, SHUT_RDWR);
    if (s.thread.joinable()) s.thread.join();
    // The listening socket is closed only after the join, so its number cannot be reused while the
    // thread may still be in accept.
    if (listen_fd >= 0) ::close(listen_fd);
    if (const int client = s.client_fd.exchange(-1); client >= 0) ::close(client);
}

bool IsInitialized() { return !server().end; }
s32 GetSlot() { return server().slot; }

} // namespace RemoteAccessServer
