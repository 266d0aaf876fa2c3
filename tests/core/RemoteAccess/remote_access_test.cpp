// The remote-access server on a free loopback port, spoken to in raw bytes by a Python client: empty and
// failed batches, reads of mapped and unmapped addresses, a write done before a bad opcode, the queries
// that need a VM, a reply that would pass its buffer, a bad size that ends the connection, and the
// listener on 127.0.0.1 only.
#include "core/RemoteAccess/RemoteAccessServer.h"

#include "core/ee/memory/EeMemory.h"

#include "tests/common/test_support.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/tcp_port.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Connects once, sends each message (hex) and prints each reply in hex on its own line, or "EOF" when the
// server closed the connection.
constexpr const char* kClient = R"PY(
import socket, sys
port = int(sys.argv[1])
s = socket.create_connection(('127.0.0.1', port))
def recv_exact(n):
    data = b''
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data
for message in sys.argv[2:]:
    data = bytes.fromhex(message) if not message.startswith('@') else open(message[1:], 'rb').read()
    s.sendall(data)
    head = recv_exact(4)
    if head is None:
        print('EOF')
        break
    size = int.from_bytes(head, 'little')
    rest = recv_exact(size - 4)
    print((head + rest).hex() if size <= 64 else 'long %d %s' % (size, rest[:1].hex()))
)PY";

// The hooks set in SetUp read this at each call, so a test changes the server's answers by
// assigning here before its client connects.
struct Vm {
    bool valid = false;
    u32 status = 2;
} g_vm;

// Eight hex digits for the four bytes of v, lowest byte first: 0x00100000 gives 00001000. The
// ninth character of the buffer is the terminator.
std::string le32(u32 v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return buf;
}

// A message: its size field, then the batch given in hex.
std::string message(const std::string& batch) { return le32(static_cast<u32>(batch.size() / 2 + 4)) + batch; }

class RemoteAccess : public ::testing::Test {
protected:
    // Memory and hooks come before the listener, so whatever a client's batch asks for is in place
    // once it can connect. g_vm outlives a test and is set back here.
    void SetUp() override {
        ASSERT_TRUE(SysMemoryReserve());
        SysMemoryReset();
        const u32 word = 0xCAFEF00D;
        std::memcpy(eeMem.Main + 0x100000, &word, 4);
        g_vm = {};
        RemoteAccessServer::Hooks h;
        h.is_vm_valid = [] { return g_vm.valid; };
        h.status = [] { return g_vm.status; };
        h.title = [] { return std::string("A Game"); };
        h.serial = [] { return std::string("SLUS-20001"); };
        h.crc = [] { return 0x1234ABCDu; };
        h.version = [] { return std::string("1.00"); };
        RemoteAccessServer::SetHooks(h);
        port_ = qor_test::free_tcp_port();
        ASSERT_NE(port_, 0);
        ASSERT_TRUE(RemoteAccessServer::Initialize(port_));
        qor_test::write_file(dir_.file("client.py"), kClient);
    }
    // The server stops while its hooks are still set, so a request in progress cannot find them
    // cleared.
    void TearDown() override {
        RemoteAccessServer::Deinitialize();
        RemoteAccessServer::SetHooks({});
    }
    // Runs the client once, in a process of its own, and returns what it printed, one line for
    // each reply. The messages share one connection, and an EOF line ends the list early. They go
    // into the shell command unquoted, so each must be plain hex or an @path without spaces or
    // shell characters.
    std::vector<std::string> talk(const std::vector<std::string>& messages) {
        std::string cmd = "python3 " + qor_test::quoted(dir_.file("client.py")) + " " + std::to_string(port_);
        for (const std::string& m : messages) cmd += " " + m;
        int rc = -1;
        const std::string out = qor_test::run_output(cmd, &rc);
        EXPECT_EQ(rc, 0) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    qor_test::TempDir dir_{"qor-remote"};
    u16 port_ = 0;
};

TEST_F(RemoteAccess, BatchesAreAnsweredInOrder) {
    const std::string read32 = "02" + le32(0x00100000);
    struct Case {
        const char* what;
        bool vm;
        u32 status;
        std::string batch;
        std::string reply;
    };
    // A reply is its size (four bytes, low first, counting themselves), a result byte of 00 or ff,
    // then the answers back to back. A string carries its length, terminator included, so the
    // identity takes 5 + (4 + 11) + (4 + 9) = 33 = 0x21 bytes. A failed batch gets 05000000ff and
    // no answers.
    const Case cases[] = {
        {"an empty batch", false, 2, "", "0500000000"},
        {"the version needs no VM", false, 2, "08", "1400000000" "0b000000" "5a414d52495820716f7200"},
        {"a title needs a VM", false, 2, "0b", "05000000ff"},
        {"a read of RAM", true, 0, read32, "0900000000" "0df0feca"},
        {"a read with nothing behind it answers 0", true, 0, "02" + le32(0x10000000), "090000000000000000"},
        {"status while paused", true, 1, "0f", "090000000001000000"},
        {"status while stopping", true, 2, "0f", "090000000002000000"},
        {"the identity", true, 0, "0c0d",
         "2100000000" "0b000000" "534c55532d323030303100" "09000000" "3132333461626364" "00"},
        {"a command cut short", true, 0, "02" "0000", "05000000ff"},
        {"a bad opcode after a write", true, 0, "06" + le32(0x00100004) + le32(0x11223344) + "20", "05000000ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_vm.valid = c.vm;
        g_vm.status = c.status;
        const std::vector<std::string> replies = talk({message(c.batch)});
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], c.reply);
    }
    // Guest address 0x00100004 is offset 0x100004 of Main. Nothing resets the RAM between the
    // cases, so the last one's write can be read here.
    u32 written = 0;
    std::memcpy(&written, eeMem.Main + 0x100004, 4);
    EXPECT_EQ(written, 0x11223344u) << "the write before the bad opcode was done";
}

TEST_F(RemoteAccess, ABatchWhoseRepliesPassTheBufferFailsWhole) {
    g_vm.valid = true;
    // 56,249 Read64 answers fit (5 + 8 x 56,249 = 449,997); one more passes 449,999.
    const auto batch_file = [this](u32 reads) {
        // Four size bytes, then opcode 3 and an address for each read: 56,250 reads make 281,254
        // bytes. The server still takes a request that long, so it is the reply's length that
        // fails.
        std::string bytes(4 + 5 * reads, '\0');
        const u32 size = static_cast<u32>(bytes.size());
        std::memcpy(bytes.data(), &size, 4);
        for (u32 i = 0; i < reads; i++) {
            bytes[4 + 5 * i] = 3;
            const u32 a = 0x00100000;
            std::memcpy(bytes.data() + 5 + 5 * i, &a, 4);
        }
        // Too long for a command line, so the client reads it from a file. The count in the name
        // keeps the two batches apart, as both are written before the client starts.
        const std::string path = dir_.file("batch" + std::to_string(reads));
        qor_test::write_file(path, bytes);
        return "@" + path;
    };
    const std::vector<std::string> replies = talk({batch_file(56249), batch_file(56250)});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], "long 449997 00");
    EXPECT_EQ(replies[1], "05000000ff");
}

TEST_F(RemoteAccess, ABadSizeEndsTheConnection) {
    for (const std::string& size : {le32(2), le32(650001)}) {
        SCOPED_TRACE(size);
        // A size of 2 does not even cover its own four bytes. The client stops at EOF, so the
        // empty batch is never sent.
        const std::vector<std::string> replies = talk({size, message("")});
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], "EOF");
    }
    EXPECT_EQ(talk({message("")}), std::vector<std::string>{"0500000000"}) << "the next client is served";
}

TEST_F(RemoteAccess, TheListenerIsOnLoopbackOnly) {
    if (!qor_test::run("command -v ss")) GTEST_SKIP() << "no ss";
    const std::string listeners = qor_test::run_output("ss -ltnH");
    // The space ends the number: without it, port 4000 would also match 40001.
    const std::string port = ":" + std::to_string(port_) + " ";
    EXPECT_NE(listeners.find("127.0.0.1" + port), std::string::npos) << listeners;
    EXPECT_EQ(listeners.find("0.0.0.0" + port), std::string::npos);
    EXPECT_EQ(listeners.find("*" + port), std::string::npos);
}

// 65536 is one past the highest TCP port; cut to 16 bits it would be 0, which binds any free port.
// The capture starts first so that it sees the message.
TEST(RemoteAccessStart, ASlotPastThePortRangeIsRefused) {
    LogCapture capture(LogLevel::Error);
    EXPECT_FALSE(RemoteAccessServer::Initialize(65536));
    EXPECT_TRUE(capture.contains("Remote access: Cannot open socket! Shutting down..."));
    EXPECT_FALSE(RemoteAccessServer::IsInitialized());
}

} // namespace
