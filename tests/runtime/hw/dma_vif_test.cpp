// DMA channel starts (normal, chain, scratchpad, toIPU), PATH3 masking and the VIF command streams,
// on a real guest memory with the GS packet sink behind it.
#include "runtime/gs_link/gs_sink_port.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/base/guest_memory_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using namespace qor_runtime;

namespace {

// Drives the guest memory object through register writes and raw VIF buffers and checks what comes
// out. The DMA tests put tags and data in RDRAM, set a channel's address and count registers and
// write its control register last, since that write starts the transfer. GIF and DIRECT data pass
// through the sink port to a callback that copies them into a list of packets, while UNPACK and
// MPG data end in the VU memories. VIF registers keep their values between buffers, so the streams
// within one test build on each other.
struct Packet {
    uint32_t path;
    std::vector<uint8_t> bytes;
};

// Channel registers lie at fixed offsets from the control register CHCR: +0x10 MADR, +0x20 QWC,
// +0x30 TADR, +0x40 ASR0 and, for the scratchpad channels, +0x80 SADR. The bases used below are
// 0x10008000 for VIF0, 0x10009000 for VIF1, 0x1000A000 for GIF, 0x1000B400 for toIPU, 0x1000D000
// for fromSPR and 0x1000D400 for toSPR. gtest builds a new fixture for each test, so memory and
// registers start afresh.
struct Dma : ::testing::Test {
    PS2Memory mem;
    GsSinkPort port;
    std::vector<Packet> got;

    // Static so that it can serve as a plain callback; u is the fixture that SetUp passes as
    // context. The bytes are copied, so tests can compare them after the transfer has returned,
    // whatever becomes of the buffer behind d.
    static void transfer(void* u, uint32_t path, const uint8_t* d, uint32_t n) {
        static_cast<Dma*>(u)->got.push_back({path, std::vector<uint8_t>(d, d + n)});
    }
    void SetUp() override {
        // The memory has to exist before the sink is given its privileged registers. If this
        // assertion fails, gtest does not run the test body.
        ASSERT_TRUE(mem.initialize(0x2000000));
        qor_runtime::GsHostCallbacks b{.context = this, .gif = transfer};
        gs_sink_init(port.sink(), &b, mem.gsPrivilegedRegisters());
        mem.setGsPacketPort(&port);
    }
    uint8_t* ram(uint32_t a) { return mem.rdram() + a; }
    void put64(uint32_t a, uint64_t v) { std::memcpy(ram(a), &v, 8); }
    void put32(uint32_t a, uint32_t v) { std::memcpy(ram(a), &v, 4); }
    // Builds the low 64 bits of a DMA tag; the upper half of the quadword keeps what memory held.
    // The ids used are 1 cnt, 2 next, 5 call, 6 ret and 7 end. tag(1, 5, 0x2000) gives
    // 0x0000200050000001.
    static uint64_t tag(uint32_t qwc, uint32_t id, uint32_t addr = 0, bool irq = false) {
        return qwc | (uint64_t(id) << 28) | (uint64_t(irq) << 31) | (uint64_t(addr) << 32);
    }
    void fill(uint32_t a, uint32_t n, uint8_t v) { std::memset(ram(a), v, n); }
    std::vector<uint8_t> bytes(uint32_t a, uint32_t n) { return std::vector<uint8_t>(ram(a), ram(a) + n); }
    // Taking the list also empties it, so a second call shows just the channels that finished in
    // between. The numbers are channel indices: 1 VIF1, 2 GIF, 4 toIPU, 8 fromSPR, 9 toSPR.
    std::vector<uint32_t> completed() {
        std::vector<uint32_t> c;
        mem.takeCompletedDmaChannels(c);
        return c;
    }
    // One VU's micro and data memories, to show what a stream left alone.
    using VuMemories = std::pair<std::vector<uint8_t>, std::vector<uint8_t>>;
    // Returns copies, not views, so that a snapshot taken before a stream can be compared with one
    // taken after it.
    VuMemories vu_memories(unsigned vu) {
        const uint32_t size = vu ? kVu1MemorySize : kVu0MemorySize;
        const uint8_t* micro = vu ? mem.vu1Micro() : mem.vu0Micro();
        const uint8_t* data = vu ? mem.vu1Data() : mem.vu0Data();
        return {std::vector<uint8_t>(micro, micro + size), std::vector<uint8_t>(data, data + size)};
    }
    bool scratchpad_is_zero() {
        return std::all_of(mem.scratchpad(), mem.scratchpad() + kScratchpadSize,
                           [](uint8_t v) { return v == 0; });
    }
    // Joins the packets of one path in order of arrival, so a test need not depend on how many
    // pieces a transfer was cut into.
    std::vector<uint8_t> all_bytes(uint32_t path) {
        std::vector<uint8_t> out;
        for (auto& p : got)
            if (p.path == path) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
        return out;
    }
};

} // namespace

TEST_F(Dma, NormalGifTransferReachesTheSinkAndCompletes) {
    fill(0x100000, 64, 0x5A);
    mem.writeHardwareRegister(0x1000A010, 0x00100000);
    mem.writeHardwareRegister(0x1000A020, 4);
    // Bit 8 of CHCR starts the channel and bits 2 and 3, zero here, select normal mode. The
    // transfer has finished when this write returns.
    mem.writeHardwareRegister(0x1000A000, 0x101);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, 3u);
    EXPECT_EQ(got[0].bytes, bytes(0x100000, 64));
    EXPECT_EQ(mem.storedRegister(0x1000E010) & 4, 4u);
    EXPECT_EQ(completed(), std::vector<uint32_t>{2});
    // The start bit is gone and the direction bit stays, which is how a guest polling CHCR sees
    // the end.
    EXPECT_EQ(mem.readHardwareRegister(0x1000A000), 0x1u);
    EXPECT_EQ(mem.storedRegister(0x1000A020), 0u);
    EXPECT_EQ((mem.readHardwareRegister(0x10003020) >> 24) & 0x1F, 4u);
}

TEST_F(Dma, DisabledControllerTransfersNothing) {
    mem.writeHardwareRegister(0x1000E000, 0);
    mem.writeHardwareRegister(0x1000A020, 4);
    mem.writeHardwareRegister(0x1000A000, 0x101);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(completed().empty());
    // The start bit stays set, since the channel was never run. The other tests leave 0x1000E000
    // alone and still transfer, so the controller is enabled after initialize.
    EXPECT_EQ(mem.storedRegister(0x1000A000), 0x101u);
}

TEST_F(Dma, ChainWithCallAndReturn) {
    // 0x1000: cnt(2) + data A; 0x1030: call(1, 0x2000) + data B; 0x1050: end(1) + data D.
    // 0x2000: cnt(1) + data C; 0x2020: ret(0).
    put64(0x1000, tag(2, 1));
    fill(0x1010, 32, 0xA1);
    // A call sends its own data first, then saves the address behind that data, 0x1050, and goes
    // on at 0x2000. The ret pops 0x1050, so the order sent is A, B, C, D.
    put64(0x1030, tag(1, 5, 0x2000));
    fill(0x1040, 16, 0xB2);
    put64(0x1050, tag(1, 7));
    fill(0x1060, 16, 0xD4);
    put64(0x2000, tag(1, 1));
    fill(0x2010, 16, 0xC3);
    put64(0x2020, tag(0, 6));
    mem.writeHardwareRegister(0x1000A030, 0x1000);
    // 0x105 is the start bit plus mode 1, chain, which reads its tags from TADR.
    mem.writeHardwareRegister(0x1000A000, 0x105);
    std::vector<uint8_t> expect;
    for (auto [v, n] : {std::pair<uint8_t, int>{0xA1, 32}, {0xB2, 16}, {0xC3, 16}, {0xD4, 16}})
        expect.insert(expect.end(), n, v);
    EXPECT_EQ(all_bytes(3), expect);
    EXPECT_EQ(mem.storedRegister(0x1000A040), 0x1050u); // ASR0 kept the return address
    EXPECT_EQ(mem.storedRegister(0x1000A030), 0x1050u); // end: TADR stays on the end tag
    EXPECT_EQ(completed(), std::vector<uint32_t>{2});
}

TEST_F(Dma, TagIrqWithTieStopsTheChain) {
    put64(0x1000, tag(1, 1, 0, true));
    fill(0x1010, 16, 0x11);
    put64(0x1020, tag(1, 7));
    fill(0x1030, 16, 0x22);
    mem.writeHardwareRegister(0x1000A030, 0x1000);
    // 0x80 on top of 0x105 is TIE, which lets a tag's irq bit end the chain. The tag's own
    // quadword is still sent, and TADR moves past it: 0x1000 + 16 + 16 = 0x1020.
    mem.writeHardwareRegister(0x1000A000, 0x185);
    EXPECT_EQ(all_bytes(3), std::vector<uint8_t>(16, 0x11));
    EXPECT_EQ(mem.storedRegister(0x1000A030), 0x1020u);
}

TEST_F(Dma, TagLoopsStopWithoutExhaustingMemory) {
    // One lap gathers 0xFFFF * 16 = 1048560 bytes, so 32 laps stay just below 32 MiB and the next
    // would pass it. The channel still reports completion, so a guest waiting on it is not left
    // hanging.
    put64(0x1000, tag(0xFFFF, 2, 0x1000)); // next: itself, with 1 MiB of data each time
    mem.writeHardwareRegister(0x1000A030, 0x1000);
    testing::internal::CaptureStderr();
    mem.writeHardwareRegister(0x1000A000, 0x105);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("gathered more than 32 MiB"), std::string::npos);
    EXPECT_LE(all_bytes(3).size(), 0x2000000u);
    EXPECT_EQ(completed(), std::vector<uint32_t>{2});
    // A zero-length loop ends after 4096 tags.
    put64(0x3000, tag(0, 2, 0x3000));
    mem.writeHardwareRegister(0x1000A030, 0x3000);
    mem.writeHardwareRegister(0x1000A000, 0x105);
    // With no data the size limit is never reached, so the tag count has to end this loop. The tag
    // names itself as the next one, which is why TADR is unchanged.
    EXPECT_EQ(mem.storedRegister(0x1000A030), 0x3000u);
}

TEST_F(Dma, VifTagTransferAndDirect) {
    // VIF1 chain with TTE: each tag's upper 64 bits are VIF codes (NOP, DIRECT 2), the data a GIF packet.
    const uint64_t vifcodes = uint64_t(0x50000002) << 32; // NOP; DIRECT 2
    put64(0x1000, tag(2, 7));
    // The DMA tag fills the first 8 bytes of its quadword and these codes the rest. DIRECT is the
    // last word, so its data begins at 0x1010, right behind the tag.
    put64(0x1008, vifcodes);
    put64(0x1010, 1 | (1ull << 15) | (1ull << 60)); // GIF tag: NLOOP 1, EOP, PACKED, NREG 1
    put64(0x1018, 0xE);
    // Register descriptor 0xE means address and data: the low half is the value and 0x5F the
    // register. The sink both passes the packet on and carries it out, so the privileged register
    // changes too.
    put64(0x1020, 0x1234); // A+D BGCOLOR
    put64(0x1028, 0x5F);
    mem.writeHardwareRegister(0x10009030, 0x1000);
    // 0x145 is a chain start with TTE, bit 6, which sends the upper half of each tag to the VIF
    // ahead of its data.
    mem.writeHardwareRegister(0x10009000, 0x145);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, 2u);
    EXPECT_EQ(got[0].bytes, bytes(0x1010, 32));
    EXPECT_EQ(mem.gsPrivileged(kGsBgcolor), 0x1234u);
    EXPECT_EQ(completed(), std::vector<uint32_t>{1});
    // On GIF the same chain sends no tag bytes.
    got.clear();
    put64(0x2000, tag(1, 7));
    put64(0x2008, 0xFFFFFFFFFFFFFFFFull);
    fill(0x2010, 16, 0x77);
    mem.writeHardwareRegister(0x1000A030, 0x2000);
    mem.writeHardwareRegister(0x1000A000, 0x145);
    EXPECT_EQ(all_bytes(3), std::vector<uint8_t>(16, 0x77));
}

TEST_F(Dma, ScratchpadTransferWraps) {
    for (uint32_t i = 0; i < 0x4000; ++i)
        mem.scratchpad()[i] = static_cast<uint8_t>(i * 13);
    mem.writeHardwareRegister(0x1000D010, 0x00200000);
    mem.writeHardwareRegister(0x1000D020, 0x300);
    // Only 0x100 bytes remain between 0x3F00 and the end of the scratchpad, so the expected index
    // is masked with 0x3FFF and the other 0x2F00 bytes count from offset 0.
    mem.writeHardwareRegister(0x1000D080, 0x3F00);
    mem.writeHardwareRegister(0x1000D000, 0x100);
    for (uint32_t i = 0; i < 0x3000; ++i)
        ASSERT_EQ(*ram(0x200000 + i), static_cast<uint8_t>(((0x3F00 + i) & 0x3FFF) * 13)) << i;
    EXPECT_EQ(mem.storedRegister(0x1000D010), 0x00203000u);
    EXPECT_EQ(mem.storedRegister(0x1000D020), 0u);
    EXPECT_EQ(completed(), std::vector<uint32_t>{8});
    // Out of range: no transfer, no completion.
    mem.writeHardwareRegister(0x1000D410, 0x01FFFF00);
    // 0x100 quadwords from 0x01FFFF00 would end at 0x02000F00, past the 32 MiB of RDRAM. The
    // transfer is refused as a whole, not cut short.
    mem.writeHardwareRegister(0x1000D420, 0x100);
    mem.writeHardwareRegister(0x1000D400, 0x100);
    EXPECT_TRUE(completed().empty());
}

TEST_F(Dma, NormalTransfersLeaveMadrPastTheirData) {
    struct Case {
        uint32_t chcr, madr, qwc, chcrValue, madrAfter;
    };
    // Zero quadwords are VIF NOPs and GIF tags of no data; a chain leaves MADR where its tags put it.
    const Case cases[] = {
        {0x1000A000, 0x00100000, 4, 0x101, 0x00100040},
        {0x1000A000, 0x70000100, 1, 0x101, 0x70000110}, // from the scratchpad
        {0x10009000, 0x00001000, 2, 0x101, 0x00001020},
        {0x10008000, 0x00002000, 3, 0x101, 0x00002030},
        {0x1000A000, 0x00300000, 0, 0x101, 0x00300000}, // nothing sent
    };
    for (const Case& k : cases) {
        // The mask keeps the pointer inside RDRAM, also for the scratchpad row, whose address
        // becomes 0x100. The expected MADR is the start plus 16 bytes per quadword: 0x00100000 + 4
        // * 16 = 0x00100040.
        std::memset(ram(k.madr & 0x1FFFFFF), 0, k.qwc * 16);
        mem.writeHardwareRegister(k.chcr + 0x10, k.madr);
        mem.writeHardwareRegister(k.chcr + 0x20, k.qwc);
        mem.writeHardwareRegister(k.chcr, k.chcrValue);
        EXPECT_EQ(mem.storedRegister(k.chcr + 0x10), k.madrAfter) << std::hex << k.chcr << " " << k.madr;
        EXPECT_EQ(mem.storedRegister(k.chcr + 0x20), 0u);
    }
    // The end tag's data lies at 0x4010, yet MADR keeps the value written before the start.
    put64(0x4000, tag(1, 7));
    mem.writeHardwareRegister(0x1000A010, 0x00500000);
    mem.writeHardwareRegister(0x1000A030, 0x4000);
    mem.writeHardwareRegister(0x1000A000, 0x105);
    EXPECT_EQ(mem.storedRegister(0x1000A010), 0x00500000u);
}

TEST_F(Dma, ScratchpadChannelsMaskTheirAddresses) {
    struct Case {
        uint32_t address, written, stored;
    };
    // SADR keeps bits 4 to 13, a quadword address inside 16 KiB, so 0x4018 becomes 0x0010. MADR of
    // these two channels loses just bit 31.
    const Case cases[] = {
        {0x1000D080, 0xFFFFFFFF, 0x3FF0},     {0x1000D480, 0x00004018, 0x0010},
        {0x1000D010, 0x80200010, 0x00200010}, {0x1000D410, 0xFFFFFFFF, 0x7FFFFFFF},
        {0x1000A010, 0x80200010, 0x80200010}, // other channels keep what is written
    };
    for (const Case& k : cases) {
        mem.writeHardwareRegister(k.address, k.written);
        EXPECT_EQ(mem.readHardwareRegister(k.address), k.stored) << std::hex << k.address;
    }
    // A toSPR transfer from an address with bit 31 set, to a SADR written with its low bits set.
    fill(0x200000, 32, 0x6B);
    mem.writeHardwareRegister(0x1000D410, 0x80200000);
    mem.writeHardwareRegister(0x1000D420, 2);
    // 0x100C is stored as 0x1000, where the data is expected. After two quadwords both addresses
    // have moved on by 0x20.
    mem.writeHardwareRegister(0x1000D480, 0x100C);
    mem.writeHardwareRegister(0x1000D400, 0x100);
    EXPECT_EQ(std::vector<uint8_t>(mem.scratchpad() + 0x1000, mem.scratchpad() + 0x1020),
              std::vector<uint8_t>(32, 0x6B));
    EXPECT_EQ(mem.storedRegister(0x1000D410), 0x00200020u);
    EXPECT_EQ(mem.storedRegister(0x1000D480), 0x1020u);
    EXPECT_EQ(completed(), std::vector<uint32_t>{9});
}

TEST_F(Dma, MaskedPath3IsHeldUntilTheVifReset) {
    // VIF1 normal transfer: MSKPATH3 on.
    put32(0x1000, 0x06008000);
    put32(0x1004, 0);
    put32(0x1008, 0);
    put32(0x100C, 0);
    mem.writeHardwareRegister(0x10009010, 0x1000);
    mem.writeHardwareRegister(0x10009020, 1);
    mem.writeHardwareRegister(0x10009000, 0x101);
    // Command 0x06 with bit 15 of its immediate set turns the mask on, and the three zero words
    // behind it are NOPs filling the quadword.
    EXPECT_TRUE(mem.path3Masked());
    fill(0x2000, 32, 0x33);
    mem.writeHardwareRegister(0x1000A010, 0x2000);
    mem.writeHardwareRegister(0x1000A020, 2);
    mem.writeHardwareRegister(0x1000A000, 0x101);
    // The GIF transfer was started, but its packet waits inside the memory object. It must be held
    // and not dropped, because the reset below has to deliver the same 32 bytes.
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(mem.heldPath3Count(), 1u);
    mem.writeHardwareRegister(0x10003C10, 1); // FBRST reset of VIF1
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, bytes(0x2000, 32));
    EXPECT_EQ(mem.heldPath3Count(), 0u);
}

TEST_F(Dma, ToIpuChainIsReadInPieces) {
    mem.writeHardwareRegister(0x1000B410, 0x100000);
    mem.writeHardwareRegister(0x1000B420, 0x100);
    mem.writeHardwareRegister(0x1000B400, 0x100);
    std::vector<uint8_t> out;
    // Starting toIPU moves nothing by itself; the reader pulls the data. Of 0x100 quadwords, 2048
    // bytes take 0x80, so QWC shows 0x80 left and the channel completes only when the second read
    // empties it.
    EXPECT_EQ(mem.readToIpuChain(out, 2048), 2048u);
    EXPECT_EQ(mem.storedRegister(0x1000B420), 0x80u);
    EXPECT_TRUE(completed().empty());
    EXPECT_EQ(mem.readToIpuChain(out, 2048), 2048u);
    EXPECT_EQ(completed(), std::vector<uint32_t>{4});
    EXPECT_EQ(mem.readToIpuChain(out, 2048), 0u);
}

// --- VIF command streams ---

namespace {
struct VifStream {
    std::vector<uint32_t> w;
    // Packs a VIF code: command in the top byte, NUM below it, immediate in the low half, so
    // cmd(0x6C, 4, 0x10) is 0x6C040010. Nothing is masked, so num must fit in 8 bits and imm in
    // 16. Returning the stream allows chained calls.
    VifStream& cmd(uint32_t c, uint32_t num, uint32_t imm) {
        w.push_back((c << 24) | (num << 16) | imm);
        return *this;
    }
    VifStream& data(uint32_t v) {
        w.push_back(v);
        return *this;
    }
};
// Reads VU1 data memory by quadword address and field, 0 for X to 3 for W, the same quadword unit
// that UNPACK addresses use.
uint32_t vu_word(PS2Memory& m, uint32_t qword, uint32_t field) {
    uint32_t v;
    std::memcpy(&v, m.vu1Data() + qword * 16 + field * 4, 4);
    return v;
}
} // namespace

TEST_F(Dma, UnpackAddressingFillingAndModes) {
    VifStream s;
    s.cmd(0x01, 0, 0x0101); // STCYCL CL 1 WL 1
    s.cmd(0x6C, 4, 0x10);   // UNPACK V4-32, 4 at 0x10
    for (uint32_t i = 0; i < 16; ++i)
        s.data(100 + i);
    // OFFSET copies BASE into TOPS, so BASE has to come first. The flag 0x8000 then adds TOPS to
    // the UNPACK address: 0x10 + 0x20 = 0x30.
    s.cmd(0x03, 0, 0x20).cmd(0x02, 0, 0); // BASE 0x20, OFFSET 0: TOPS = 0x20
    s.cmd(0x6C, 4, 0x10 | 0x8000);        // with flg: 0x30-0x33
    for (uint32_t i = 0; i < 16; ++i)
        s.data(200 + i);
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(s.w.data()),
                         static_cast<uint32_t>(s.w.size() * 4));
    EXPECT_EQ(vu_word(mem, 0x10, 0), 100u);
    EXPECT_EQ(vu_word(mem, 0x13, 3), 115u);
    EXPECT_EQ(vu_word(mem, 0x30, 0), 200u);
    EXPECT_EQ(vu_word(mem, 0x33, 3), 215u);

    // CL 2 WL 4: 8 writes take 4 elements; the others are filled from ROW.
    VifStream f;
    f.cmd(0x30, 0, 0).data(7).data(8).data(9).data(10); // STROW
    f.cmd(0x01, 0, 0x0402);
    // NUM counts writes, not input elements. In each cycle of four writes the first two take data
    // and the last two take ROW, so 0x102 and 0x103 hold 7, 8, 9, 10 and the third element goes to
    // 0x104.
    f.cmd(0x6C, 8, 0x100);
    for (uint32_t i = 0; i < 16; ++i)
        f.data(1000 + i);
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(f.w.data()),
                         static_cast<uint32_t>(f.w.size() * 4));
    EXPECT_EQ(vu_word(mem, 0x100, 0), 1000u);
    EXPECT_EQ(vu_word(mem, 0x101, 0), 1004u);
    EXPECT_EQ(vu_word(mem, 0x102, 1), 8u); // filled
    EXPECT_EQ(vu_word(mem, 0x103, 3), 10u);
    EXPECT_EQ(vu_word(mem, 0x104, 0), 1008u);

    // MODE 2 with S-32 data 5, 5 and ROW X 10 stores 15 then 20.
    VifStream m;
    m.cmd(0x30, 0, 0).data(10).data(0).data(0).data(0);
    // CL and WL go back to 1 because the cycle of the previous stream is still in force. Mode 2
    // adds ROW to each element and stores the sum back in ROW: 10 + 5 = 15, then 15 + 5 = 20,
    // which is also what ROW X holds at the end.
    m.cmd(0x01, 0, 0x0101).cmd(0x05, 0, 2);
    m.cmd(0x60, 2, 0x200).data(5).data(5);
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(m.w.data()),
                         static_cast<uint32_t>(m.w.size() * 4));
    EXPECT_EQ(vu_word(mem, 0x200, 0), 15u);
    EXPECT_EQ(vu_word(mem, 0x201, 0), 20u);
    EXPECT_EQ(mem.vif1Registers()[15], 20u);
}

TEST_F(Dma, DoubleBufferingMicroprogramsAndVif0) {
    VifStream s;
    // Command 0x14 starts a microprogram and swaps the buffers. TOPS, register 12, goes from 0x100
    // to 0x100 + 0x80 = 0x180.
    s.cmd(0x03, 0, 0x100).cmd(0x02, 0, 0x80).cmd(0x14, 0, 0);
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(s.w.data()),
                         static_cast<uint32_t>(s.w.size() * 4));
    EXPECT_EQ(mem.vif1Registers()[12], 0x180u);
    // Sends just the third word of the stream again. BASE, OFFSET and the buffer flag persist, so
    // the swap brings TOPS back to 0x100.
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(s.w.data() + 2), 4);
    EXPECT_EQ(mem.vif1Registers()[12], 0x100u);

    // NUM 0 in an MPG stands for 256 instructions of two words each, 2048 bytes, so the last of
    // the 512 words lands at offset 2044.
    std::vector<uint32_t> mpg = {0x4A000000};
    for (uint32_t i = 0; i < 512; ++i)
        mpg.push_back(0xAB000000 + i);
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(mpg.data()),
                         static_cast<uint32_t>(mpg.size() * 4));
    uint32_t last;
    std::memcpy(&last, mem.vu1Micro() + 2044, 4);
    EXPECT_EQ(last, 0xAB000000u + 511);

    // VIF0: command 0x14 ends the buffer, so the STCYCL behind it never happens.
    VifStream v0;
    v0.cmd(0x14, 0, 0).cmd(0x01, 0, 0x0303);
    mem.vifProcessBuffer(0, reinterpret_cast<const uint8_t*>(v0.w.data()), 8);
    VifStream v0u;
    // One V4-32 element fills quadword 0, so offset 12 holds its fourth word. The MPG has NUM 1
    // and takes the two words behind it, which counts as one upload.
    v0u.cmd(0x6C, 1, 0).data(1).data(2).data(3).data(4).cmd(0x4A, 1, 0).data(9).data(9);
    mem.vifProcessBuffer(0, reinterpret_cast<const uint8_t*>(v0u.w.data()),
                         static_cast<uint32_t>(v0u.w.size() * 4));
    uint32_t w3;
    std::memcpy(&w3, mem.vu0Data() + 12, 4);
    EXPECT_EQ(w3, 4u);
    EXPECT_EQ(mem.vu0MicroUploads(), 1u);
}

TEST_F(Dma, ADirectCutByItsBufferGoesOnInTheNext) {
    // A DIRECT of 5 quadwords whose buffer ends after 2: the next buffer's first 3 quadwords are the rest
    // of it, handed to PATH2 as they are, whatever tag they belong to; then VIF commands follow.
    struct Case {
        const char* name;
        uint64_t tagLo, tagHi;
    };
    // Each tag asks for 4 quadwords, which with the tag itself make up the 5 of the DIRECT: 4 A+D
    // pairs, 8 registers of 64 bits, or 4 quadwords of image data.
    const Case cases[] = {
        {"PACKED", 4 | (1ull << 15) | (1ull << 60), 0xE}, // four A+D writes: BGCOLOR is one of them
        {"REGLIST", 8 | (1ull << 15) | (1ull << 58) | (1ull << 60), 0x0},
        {"IMAGE", 4 | (1ull << 15) | (2ull << 58), 0},
    };
    for (const Case& k : cases) {
        got.clear();
        const uint32_t words[3] = {0, 0, 0x50000005}; // NOP NOP DIRECT 5: data starts on a quadword
        // 12 bytes of codes and 32 of data: the GIF tag and one more quadword. Three quadwords of
        // the DIRECT are still owed when the buffer ends.
        std::vector<uint8_t> b(12 + 32);
        std::memcpy(b.data(), words, 12);
        std::memcpy(b.data() + 12, &k.tagLo, 8);
        std::memcpy(b.data() + 20, &k.tagHi, 8);
        const uint64_t ad[2] = {0x11, 0x55};
        std::memcpy(b.data() + 28, ad, 16);
        mem.vifProcessBuffer(1, b.data(), static_cast<uint32_t>(b.size()));
        std::vector<uint8_t> next(3 * 16 + 4);
        // Under the PACKED tag these are A+D writes, and the second one puts 0xABCD into BGCOLOR.
        // Under the other two tags the same bytes are plain data, so the register is checked for
        // PACKED alone.
        const uint64_t rest[6] = {0x22, 0x56, 0xABCD, 0x5F, 0x33, 0x57};
        std::memcpy(next.data(), rest, 48);
        const uint32_t mark = 0x07001234;
        std::memcpy(next.data() + 48, &mark, 4);
        mem.vifProcessBuffer(1, next.data(), static_cast<uint32_t>(next.size()));
        ASSERT_EQ(got.size(), 2u) << k.name;
        EXPECT_EQ(got[0].bytes, std::vector<uint8_t>(b.begin() + 12, b.end())) << k.name;
        EXPECT_EQ(got[1].path, 2u);
        // The owed part arrives as a packet of its own, 48 bytes long, without the MARK word
        // behind it.
        EXPECT_EQ(got[1].bytes, std::vector<uint8_t>(next.begin(), next.begin() + 48)) << k.name;
        EXPECT_EQ(mem.vif1Registers()[3], 0x1234u) << k.name << ": the MARK after the data runs";
        if (k.tagHi == 0xE) {
            EXPECT_EQ(mem.gsPrivileged(kGsBgcolor), 0xABCDu);
        }
    }
}

TEST_F(Dma, ADirectWholeInItsBufferLeavesTheNextBufferToVifCommands) {
    // The IMAGE tag asks for more than the DIRECT holds: the GIF keeps waiting for data, the VIF does not.
    std::vector<uint8_t> b(4 + 4 * 16);
    const uint32_t direct = 0x50000004;
    std::memcpy(b.data(), &direct, 4);
    // NLOOP 10 asks for 10 quadwords of image data, but the DIRECT holds just 3 after the tag.
    // What counts for the VIF is its own DIRECT count, which is used up.
    const uint64_t image = 10 | (2ull << 58);
    std::memcpy(b.data() + 4, &image, 8);
    mem.vifProcessBuffer(1, b.data(), static_cast<uint32_t>(b.size()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes.size(), 64u);
    const uint32_t next[5] = {0x07000042, 0, 0, 0, 0}; // MARK, then NOPs
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(next), sizeof next);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(mem.vif1Registers()[3], 0x42u);
}

TEST_F(Dma, CutStreamsEndQuietly) {
    const std::vector<uint8_t> rdramBefore = bytes(0, kRdramSize);
    std::vector<uint32_t> words = {0x6C040000, 1, 2, 3}; // UNPACK that wants 64 bytes
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(words.data()), 16);
    // STMASK needs one data word and gets none. The MPG below asks for 16 instructions, 128 bytes,
    // and gets 8 bytes, and the last buffer is shorter than a single code.
    std::vector<uint32_t> stmask = {0x20000000};
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(stmask.data()), 4);
    std::vector<uint32_t> mpg = {0x4A100000, 1, 2};
    mem.vifProcessBuffer(0, reinterpret_cast<const uint8_t*>(mpg.data()), 12);
    std::vector<uint8_t> odd = {1, 2, 3};
    mem.vifProcessBuffer(1, odd.data(), 3);
    // Random streams: a VIF writes only its own VU's memories, never RDRAM or the scratchpad.
    uint32_t x = 2463534242u;
    std::vector<uint32_t> junk(256);
    int ownWrites = 0;
    for (int round = 0; round < 300; ++round) {
        for (auto& w : junk) {
            // A xorshift generator with a fixed seed, so a failing round comes back the same on
            // each run. The state must not be zero, or it would stay zero.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            w = x;
        }
        const unsigned vif = round & 1;
        const VuMemories own = vu_memories(vif), other = vu_memories(1 - vif);
        // The length shrinks by one byte a round, from 1024 down to 725, so many streams also end
        // in the middle of a word.
        mem.vifProcessBuffer(vif, reinterpret_cast<const uint8_t*>(junk.data()), 1024 - round);
        ASSERT_EQ(vu_memories(1 - vif), other)
            << "VIF" << vif << " wrote VU" << 1 - vif << " memory, round " << round;
        ownWrites += vu_memories(vif) != own;
    }
    EXPECT_GT(ownWrites, 0) << "the streams never reached a VU memory, so they showed nothing";
    EXPECT_TRUE(bytes(0, kRdramSize) == rdramBefore) << "a VIF stream wrote RDRAM";
    EXPECT_TRUE(scratchpad_is_zero()) << "a VIF stream wrote the scratchpad";
}

TEST_F(Dma, RandomChainsAndStreamsStayInsideGuestMemory) {
    // Random tags and VIF codes in the first 256 KiB, random starts on the three channels: transfers end and
    // read guest memory only; VIF0 writes only VU0's memories, VIF1 only VU1's, GIF neither.
    uint32_t x = 0x9E3779B9u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    constexpr uint32_t kFilled = 0x40000;
    const uint32_t channels[3] = {0x10008000, 0x10009000, 0x1000A000};
    for (int round = 0; round < 60; ++round) {
        for (uint32_t a = 0; a < kFilled; a += 4) {
            uint32_t v = next();
            // This word is the address half of any quadword read as a tag. The mask keeps it below
            // 256 KiB and on a quadword boundary, so chains tend to find further random tags and
            // not zeros.
            if ((a & 15) == 4) v &= 0x0003FFF0; // tag addresses mostly inside the filled area
            put32(a, v);
        }
        const std::vector<uint8_t> filled = bytes(0, kFilled);
        const VuMemories vu0 = vu_memories(0), vu1 = vu_memories(1);
        const uint32_t b = channels[round % 3];
        mem.writeHardwareRegister(b + 0x10, next() & 0x3FFF0);
        mem.writeHardwareRegister(b + 0x20, next() & 0xFF);
        mem.writeHardwareRegister(b + 0x30, next() & 0x3FFF0);
        // The start bit is set in each round while bits 2 to 7 vary, so normal and chain mode, TTE
        // and TIE all get mixed.
        mem.writeHardwareRegister(b, 0x100 | (next() & 0xFC));
        // Empties the list of finished channels; which ones ended does not matter here.
        completed();
        SCOPED_TRACE(round);
        ASSERT_TRUE(bytes(0, kFilled) == filled) << "a transfer from memory wrote RDRAM";
        // VU0 may change only in the VIF0 rounds, so its comparison is left out there; the check
        // below does the same for VU1 and VIF1.
        if (b != 0x10008000) {
            ASSERT_EQ(vu_memories(0), vu0) << "VU0 written by channel " << std::hex << b;
        }
        if (b != 0x10009000) {
            ASSERT_EQ(vu_memories(1), vu1) << "VU1 written by channel " << std::hex << b;
        }
    }
    // Tags can ask for up to 0xFFFF quadwords, so reads may run well past the filled area. That
    // memory was never written by this test, so a single nonzero byte would mean a stray write.
    EXPECT_TRUE(std::all_of(ram(kFilled), ram(kRdramSize), [](uint8_t v) { return v == 0; }))
        << "RDRAM beyond the filled area was written";
    EXPECT_FALSE(got.empty()) << "no transfer reached the GS, so the chains showed nothing";
    EXPECT_TRUE(scratchpad_is_zero()) << "a transfer from memory wrote the scratchpad";
}

TEST_F(Dma, Vif1TraceHookSeesEveryVif1Buffer) {
    std::vector<std::vector<uint8_t>> seen;
    // The lambda captures nothing, so it can be passed as a plain function pointer, and the list
    // travels through the user pointer. The list must outlive the hook, which is taken off again
    // before the test ends.
    mem.setVif1TraceHook(
        [](void* u, const uint8_t* d, uint32_t n) {
            static_cast<std::vector<std::vector<uint8_t>>*>(u)->emplace_back(d, d + n);
        },
        &seen);
    const std::array<uint32_t, 2> nops{0, 0x01000404}; // NOP; STCYCL
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(nops.data()), 8);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(nops.data()),
                                            reinterpret_cast<const uint8_t*>(nops.data()) + 8));
    mem.vifProcessBuffer(0, reinterpret_cast<const uint8_t*>(nops.data()), 8);
    EXPECT_EQ(seen.size(), 1u) << "VIF0 buffers are not VIF1's";
    // A DMA transfer on channel 1: the DIRECT packet's bytes reach the hook too.
    const std::array<uint32_t, 4> direct{0, 0, 0, 0x50000001}; // NOPs; DIRECT 1
    std::memcpy(ram(0x1000), direct.data(), 16);
    put64(0x1010, 0x1234);
    put64(0x1018, 0x5678);
    mem.writeHardwareRegister(0x10009010, 0x1000);
    mem.writeHardwareRegister(0x10009020, 2);
    mem.writeHardwareRegister(0x10009000, 0x101);
    std::vector<uint8_t> joined;
    // Entry 0 came from the direct call above, so joining starts at 1. Joining makes the check
    // hold however many buffers the transfer was passed in.
    for (size_t i = 1; i < seen.size(); ++i)
        joined.insert(joined.end(), seen[i].begin(), seen[i].end());
    EXPECT_EQ(joined, bytes(0x1000, 32));
    mem.setVif1TraceHook(nullptr, nullptr);
    const size_t before = seen.size();
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(nops.data()), 8);
    EXPECT_EQ(seen.size(), before);
}
