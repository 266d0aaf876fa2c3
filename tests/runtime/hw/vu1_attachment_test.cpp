/*
 * Puts a recording double behind PS2Memory's VU1 hooks and checks the traffic both ways. VU1 data
 * and micro memory start in buffers the memory object owns. Attaching hands their contents to the
 * library, later guest writes reach the library, and detaching brings the data back and ends the
 * forwarding. The counters and the list of micro writes in the double are what the expectations
 * read.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory/guest_memory.h"

namespace {

// A VU1 library double that records what guest memory asks of it.
struct FakeVu1 {
    uint8_t data[0x4000] = {};
    std::vector<std::pair<uint32_t, uint32_t>> microWrites;
    int begins = 0, ends = 0, executes = 0, continues = 0;
    void* kickUser = nullptr;
    void (*kick)(void*, const uint8_t*, uint32_t) = nullptr;

    // The lambdas capture nothing, so they convert to plain function pointers and find their state
    // through the context. That context is this object's address, so the object must stay in place
    // while the hooks are in use.
    Vu1Hooks hooks() {
        Vu1Hooks h;
        h.context = this;
        h.thread_begin = [](void* c, void (*k)(void*, const uint8_t*, uint32_t), void* user) {
            auto* self = static_cast<FakeVu1*>(c);
            ++self->begins;
            // Keeping the callback and its user pointer lets the test act as the library later and
            // send packets itself.
            self->kick = k;
            self->kickUser = user;
        };
        h.thread_end = [](void* c) { ++static_cast<FakeVu1*>(c)->ends; };
        h.data = [](void* c) { return static_cast<FakeVu1*>(c)->data; };
        h.write_micro = [](void* c, uint32_t offset, const uint8_t*, uint32_t size) {
            static_cast<FakeVu1*>(c)->microWrites.emplace_back(offset, size);
        };
        h.execute = [](void* c, uint32_t, uint32_t) -> uint32_t {
            ++static_cast<FakeVu1*>(c)->executes;
            return 0x10000;
        };
        h.continue_run = [](void* c, uint32_t) -> uint32_t {
            ++static_cast<FakeVu1*>(c)->continues;
            return 0x10000;
        };
        // With a program that stays busy, one run makes 1 execute and 63 continue calls, so the
        // run is cut off after 64 slices.
        h.running = [](void*) { return 1; }; // never stops
        return h;
    }
};

// Sizes are summed rather than overwritten, so a packet that should have been dropped would show
// in the total.
struct Capture : GsPacketPort {
    void reset() override {}
    void submit(uint32_t path, const uint8_t*, uint32_t size, uint32_t) override {
        lastPath = path;
        bytes += size;
    }
    uint32_t lastPath = 0, bytes = 0;
};

TEST(Vu1Attachment, LibraryMemoryIsUsedWhileBound) {
    PS2Memory mem;
    ASSERT_TRUE(mem.initialize(kRdramSize));
    mem.write32(0x1100C010, 0xABCD1234); // before binding: the owned buffer
    mem.write32(0x11008000, 0x1);        // non-zero micro memory is handed over at attach
    FakeVu1 vu1;
    const Vu1Hooks hooks = vu1.hooks();
    mem.installVu1Hooks(&hooks);
    mem.attachVu1();
    EXPECT_EQ(vu1.begins, 1);
    ASSERT_TRUE(mem.vu1LibraryDataBound());
    ASSERT_EQ(vu1.microWrites.size(), 1u);
    // The whole 16 KB goes over in one write, though a single word was set.
    EXPECT_EQ(vu1.microWrites[0], std::make_pair(0u, 0x4000u));
    uint32_t copied;
    std::memcpy(&copied, vu1.data + 0x10, 4);
    EXPECT_EQ(copied, 0xABCD1234u);

    // 0x1100BFFE - 0x11008000 = 0x3FFE, and two bytes from there end exactly at 0x4000.
    mem.write16(0x1100BFFE, 0x7777); // last halfword of micro memory
    EXPECT_EQ(vu1.microWrites.back(), std::make_pair(0x3FFEu, 2u));
    mem.write32(0x1100C020, 0x5555);
    uint32_t inLibrary;
    std::memcpy(&inLibrary, vu1.data + 0x20, 4);
    EXPECT_EQ(inLibrary, 0x5555u);

    mem.runVu1Program(0, 0, 0);
    EXPECT_EQ(vu1.executes, 1);
    EXPECT_EQ(vu1.continues, 63);

    Capture port;
    mem.setGsPacketPort(&port);
    const uint8_t packet[32] = {};
    vu1.kick(vu1.kickUser, packet, 8); // shorter than a quadword: ignored
    vu1.kick(vu1.kickUser, packet, 32);
    EXPECT_EQ(port.bytes, 32u);
    EXPECT_EQ(port.lastPath, 1u);

    mem.detachVu1();
    EXPECT_EQ(vu1.ends, 1);
    EXPECT_FALSE(mem.vu1LibraryDataBound());
    EXPECT_EQ(mem.read32(0x1100C020), 0x5555u); // copied back into the owned buffer
    const size_t writes = vu1.microWrites.size();
    mem.write32(0x11008010, 2);
    EXPECT_EQ(vu1.microWrites.size(), writes); // no longer forwarded
}

TEST(Vu1Attachment, IncompleteHooksAreNotInstalled) {
    PS2Memory mem;
    ASSERT_TRUE(mem.initialize(kRdramSize));
    FakeVu1 vu1;
    Vu1Hooks hooks = vu1.hooks();
    // One missing hook is enough to refuse the whole table, so attaching never reaches
    // thread_begin.
    hooks.execute = nullptr;
    mem.installVu1Hooks(&hooks);
    mem.attachVu1();
    EXPECT_EQ(vu1.begins, 0);
    EXPECT_FALSE(mem.vu1LibraryDataBound());
}

} // namespace
