/*
 * Checks the emulator's IOP kernel libraries mostly by calling their exports directly, without a
 * guest module. The shared fixture loads arguments into a register context and sends a library
 * name and export number through the import dispatcher; the tests then compare v0, guest memory,
 * host log lines and emulator state. Some tests go around the dispatcher and drive the formatter,
 * the export registry, the stub decoder, the timers or the thread manager themselves. Calls within
 * a test share one emulator and build on each other, so their order matters wherever lines,
 * counters or devices are taken and given back.
 */
#include "iop/services/iop_guest_format.h"
#include "tests/iop/iop_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kiro::iop {
namespace {

using namespace testing;

struct Kernel : ::testing::Test {
    EmulatorFixture f;
    // One register set serves all calls of a test and is not cleared between them: an argument
    // register that a call does not set keeps its earlier value, and sp stays 0 until a test sets
    // it.
    IopContext ctx{};

    // Stores the string with a closing NUL, so it takes one byte more than its length.
    void text(uint32_t address, const std::string& s) {
        f.memory().writeBlock(address, s.data(), s.size());
        f.memory().write8(address + uint32_t(s.size()), 0);
    }
    // Fills consecutive registers from a0, which suits at most four arguments; a fifth would land
    // in the register after a3 and not on the stack. The answer is v0 read as signed, so that
    // error codes compare as negative numbers.
    int32_t call(const char* library, uint32_t number, std::initializer_list<uint32_t> args) {
        uint32_t i = 0;
        for (uint32_t a : args)
            ctx.gpr[reg::a0 + i++] = a;
        // Stands for a stub that has already been decoded. The version 0x101 reappears in the log
        // line of an unhandled import.
        IopImportRef import{library, uint16_t(number), 0x101, true};
        last = f.impl().dispatchImport(import, ctx);
        return int32_t(ctx.gpr[reg::v0]);
    }
    // The dispatcher's own status for the latest call. v0 cannot replace it, since an unhandled
    // export may answer 0 just as a served one does.
    int last = 0;
};

TEST_F(Kernel, StdioPrintsOneLinePerCall) {
    text(0x1000, "x=%d\n");
    ctx.gpr[reg::sp] = 0x8000;
    // The count covers the four characters of "x=5\n" and leaves out the log prefix.
    EXPECT_EQ(call("stdio", 4, {0x1000, 5}), 4);
    EXPECT_EQ(f.host.lines().back().text, "[IOP printf] x=5\n");
    text(0x1100, "hello");
    // puts counts a newline after the text, 5 + 1 = 6, although the logged line does not contain
    // one.
    EXPECT_EQ(call("stdio", 7, {0x1100}), 6);
    EXPECT_EQ(f.host.lines().back().text, "[IOP puts] hello");
    // Only the low byte counts: 0x141 becomes 0x41, the letter A.
    EXPECT_EQ(call("stdio", 6, {0x141}), 0x41);
    EXPECT_EQ(f.host.lines().back().text, "[IOP putchar] A");
    // Exports 5 and 8 answer without printing, which the unchanged line count shows.
    const size_t lines = f.host.lines().size();
    EXPECT_EQ(call("stdio", 5, {}), -1);
    EXPECT_EQ(call("stdio", 8, {}), 0);
    EXPECT_EQ(f.host.lines().size(), lines);
    std::string longText(3000, 'a');
    text(0x2000, longText);
    // A long text is cut: of 3000 characters 2048 count, plus one for the newline.
    EXPECT_EQ(call("stdio", 7, {0x2000}), 2049);
    EXPECT_EQ(call("stdio", 3, {}), 0);
    EXPECT_EQ(last, kImportUnhandled);
    EXPECT_TRUE(f.host.logged("[IOP] unhandled import stdio:3"));
}

TEST_F(Kernel, GuestFormatting) {
    struct Case {
        const char* format;
        std::initializer_list<uint32_t> args;
        const char* expect;
    };
    text(0x3000, "file");
    // Arguments are raw guest words, so %s takes the guest address 0x3000 of "file". A star
    // consumes an argument of its own: in the last row 5 is the width for 42, and 2 is the
    // precision that shortens "file" to "fi". Precision also sets the least number of digits, so 0
    // under %3.3d prints as 000.
    const Case cases[] = {
        {"%03d|%3d|%+6d|%-4d|", {45, 12, 948, 7}, "045| 12|  +948|7   |"},
        {"%u %x %X %08x %p",
         {uint32_t(-948), 0xdeadbeef, 0xdeadbeef, 0x17, 0x1234567},
         "4294966348 deadbeef DEADBEEF 00000017 1234567"},
        {"%s%3.3d %c %%", {0x3000, 0, 'j'}, "file000 j %"},
        {"%*d|%.*s", {5, 42, 2, 0x3000}, "   42|fi"},
    };
    for (const Case& c : cases) {
        text(0x1000, c.format);
        uint32_t i = 0;
        // A guest va_list is read as consecutive 32-bit words, four bytes for each argument.
        for (uint32_t a : c.args)
            f.memory().write32(0x4000 + 4 * i++, a);
        EXPECT_EQ(iop_format_guest(f.memory(), 0x1000, IopGuestArgs::fromVaList(f.memory(), 0x4000)),
                  c.expect);
    }
    // Arguments of a call: a1-a3, then the stack above the callee's home area.
    text(0x1000, "%d %d %d %d %d");
    // The 1 passed to fromCall skips a0, which holds the format. The fourth value then comes from
    // sp + 16 = 0x5010, past the four home words, and the fifth from 0x5014.
    ctx.gpr[reg::a1] = 1, ctx.gpr[reg::a2] = 2, ctx.gpr[reg::a3] = 3, ctx.gpr[reg::sp] = 0x5000;
    f.memory().write32(0x5010, 4), f.memory().write32(0x5014, 5);
    EXPECT_EQ(iop_format_guest(f.memory(), 0x1000, IopGuestArgs::fromCall(f.memory(), ctx, 1)), "1 2 3 4 5");
    // A guest may ask for a huge field width; the result has to stay within 4096 bytes instead of
    // growing to 99999999.
    text(0x1000, "%99999999d");
    EXPECT_LE(iop_format_guest(f.memory(), 0x1000, IopGuestArgs::fromVaList(f.memory(), 0x4000)).size(),
              4096u);
}

TEST_F(Kernel, Sysclib) {
    text(0x1000, "hello world");
    // The odd spelling is deliberate input: library names match without regard to case.
    EXPECT_EQ(call("SysClib", 27, {0x1000}), 11);
    // Searching for the character 0 finds the terminator, at 0x1000 + 11. Export 26 looks for the
    // last match, so it answers the 'o' at offset 7 and not the one at offset 4.
    EXPECT_EQ(call("sysclib", 21, {0x1000, 0}), 0x100B);
    EXPECT_EQ(call("sysclib", 26, {0x1000, 'o'}), 0x1007);
    text(0x1100, "wor");
    EXPECT_EQ(call("sysclib", 34, {0x1000, 0x1100}), 0x1006);
    text(0x1100, "");
    // An empty needle is found at the very start of the text.
    EXPECT_EQ(call("sysclib", 34, {0x1000, 0x1100}), 0x1000);
    text(0x1200, "0x1F");
    // Base 16 accepts the 0x prefix, and the end pointer stored at 0x1300 is the address just past
    // the F, 0x1200 + 4.
    EXPECT_EQ(call("sysclib", 36, {0x1200, 0x1300, 16}), 31);
    EXPECT_EQ(f.memory().read32(0x1300), 0x1204u);
    text(0x1200, "9999999999");
    // Too large a number sticks at the limit of its type: 2^31 - 1 for export 36 and 2^32 - 1 for
    // export 38.
    EXPECT_EQ(call("sysclib", 36, {0x1200, 0, 10}), 2147483647);
    EXPECT_EQ(uint32_t(call("sysclib", 38, {0x1200, 0, 10})), 4294967295u);
    text(0x1400, "abcdef");
    call("sysclib", 13, {0x1401, 0x1400, 4}); // overlapping memmove
    EXPECT_EQ(f.memory().readCString(0x1400, 16), "aabcdf");
    // The host's memcpy leaves overlapping ranges undefined, while a guest can see the order of
    // the copy. It has to run upwards byte by byte, so each step reads the 'a' that the step
    // before has just written.
    text(0x1400, "abcdef");
    call("sysclib", 12, {0x1401, 0x1400, 4}); // forward copy repeats the first byte
    EXPECT_EQ(f.memory().readCString(0x1400, 16), "aaaaaf");
    EXPECT_EQ(call("sysclib", 5, {0, 0}), 1);
    text(0x1500, "%d%%");
    // The destination is a0 and the format a1, so the values start at a2, here 32. The answer
    // leaves out the terminator.
    EXPECT_EQ(call("sysclib", 19, {0x1600, 0x1500, 32}), 3);
    EXPECT_EQ(f.memory().readCString(0x1600, 16), "32%");
    call("sysclib", 39, {});
    EXPECT_EQ(last, kImportUnhandled);
    // The whole library name has to match; beginning with a known name is not enough.
    call("sysclib2", 27, {0x1000});
    EXPECT_TRUE(f.host.logged("[IOP] unhandled import sysclib2:27"));
}

TEST_F(Kernel, SysclibStringTable) {
    struct Case {
        uint32_t number;
        const char* s; // text at 0x1000
        const char* t; // text at 0x1100
        uint32_t a2;
        int64_t result;    // v0, with 0x1000 as the base of s
        const char* after; // text at 0x1000 afterwards, when given
    };
    // Examples from the rows: strncat takes two characters of "defgh", strncmp stops before the x
    // and y that differ, and strspn counts h, e, l, l before the o. The memchr row has a length of
    // 0, so it must look at nothing.
    const Case cases[] = {
        {20, "abc", "def", 0, 0x1000, "abcdef"},  // strcat
        {28, "abc", "defgh", 2, 0x1000, "abcde"}, // strncat
        {30, "abcdef", "xy", 4, 0x1000, nullptr}, // strncpy pads with NUL
        {22, "abc", "abd", 0, -1, nullptr},       // strcmp
        {29, "abcx", "abcy", 3, 0, nullptr},      // strncmp
        {24, "hello", "lo", 0, 2, nullptr},       // strcspn
        {33, "hello", "leh", 0, 4, nullptr},      // strspn
        {31, "hello", "ol", 0, 0x1002, nullptr},  // strpbrk
        {31, "hello", "", 0, 0, nullptr},         // strpbrk, empty set
        {10, "hello", "", 0, 0, nullptr},         // memchr of 'h'... with n = 0
        {11, "abc", "abd", 3, -1, nullptr},       // memcmp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Both texts are written again for each row, because strcat, strncat and strncpy change
        // the first one.
        text(0x1000, c.s);
        text(0x1100, c.t);
        EXPECT_EQ(call("sysclib", c.number, {0x1000, 0x1100, c.a2}), int32_t(c.result));
        if (c.after) {
            EXPECT_EQ(f.memory().readCString(0x1000, 64), c.after);
        }
    }
    text(0x1000, "abcdef");
    text(0x1100, "xy");
    // The table row checks only the address strncpy returns. Here a count of 4 must write x, y and
    // two NULs, and leave the 'e' at offset 4 alone.
    call("sysclib", 30, {0x1000, 0x1100, 4});
    EXPECT_EQ(f.memory().read8(0x1002), 0);
    EXPECT_EQ(f.memory().read8(0x1003), 0);
    EXPECT_EQ(f.memory().read8(0x1004), 'e');
    // The search runs over the bytes left by strncpy and continues up to its count, not to a NUL.
    EXPECT_EQ(call("sysclib", 10, {0x1000, 'y', 6}), 0x1001);
    EXPECT_EQ(call("sysclib", 6, {'a'}), 'A');
    // Fills the upper megabyte of the 2 MiB RAM without a NUL, so strlen has to give up by itself
    // after 0x100000 bytes.
    f.memory().clearBlock(0x100000, 0x100000);
    for (uint32_t a = 0x100000; a < 0x200000; a += 4)
        f.memory().write32(a, 0x41414141);
    EXPECT_EQ(call("sysclib", 27, {0x100000}), 0x100000); // no NUL within the scan limit
}

// strtok (35) and strtok_r (43) hand out the tokens one by one, ending each in place, as the C library does.
TEST_F(Kernel, SysclibStrtokSplitsTokensInPlace) {
    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> tokens;
    };
    // Separators at the start, at the end or in a row never produce an empty token, and an empty
    // set leaves the whole text as one token.
    const Case cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {",,lead", ",", {"lead"}},
        {"one,,,two", ",", {"one", "two"}},
        {"trail,,", ",", {"trail"}},
        {" mixed;sets ; ", " ;", {"mixed", "sets"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"whole text", "", {"whole text"}},
        {"no separator here", ",", {"no separator here"}},
    };
    constexpr uint32_t kText = 0x1000, kSet = 0x1100, kSave = 0x1200;
    for (uint32_t number : {35u, 43u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " / " + c.separators + " export " + std::to_string(number));
            text(kText, c.text);
            text(kSet, c.separators);
            f.memory().write32(kSave, 0xDEADBEEF); // strtok_r's word need not hold anything on the first call
            std::vector<std::string> got;
            uint32_t a0 = kText;
            // Eight turns are more than any row needs, and they end the walk if the export never
            // answers 0.
            for (int i = 0; i < 8; ++i) {
                // Both exports get the same three arguments; the save word belongs to strtok_r and
                // is a surplus argument for 35.
                const uint32_t token = uint32_t(call("sysclib", number, {a0, kSet, kSave}));
                if (token == 0) break;
                // A token is an address inside the original text, not a copy elsewhere.
                EXPECT_GE(token, kText);
                EXPECT_LE(token, kText + uint32_t(std::strlen(c.text)));
                got.push_back(f.memory().readCString(token, 64));
                // The first call names the text; a null text afterwards means going on from the
                // last position.
                a0 = 0;
            }
            EXPECT_EQ(got, c.tokens);
            // Once the text is used up, every further call answers 0.
            EXPECT_EQ(call("sysclib", number, {0, kSet, kSave}), 0);
        }
    }
    // The separators in the middle became NULs, the trailing one stays.
    text(kText, "x;y;");
    text(kSet, ";");
    call("sysclib", 35, {kText, kSet});
    call("sysclib", 35, {0, kSet});
    // The two calls take x and y, and each overwrites the separator that ended its token, so
    // offsets 1 and 3 both read 0.
    EXPECT_EQ(f.memory().read8(kText + 1), 0);
    EXPECT_EQ(f.memory().read8(kText + 3), 0);
    // Two strtok_r walks interleave, each with its own word.
    text(0x1300, "p q");
    text(0x1400, "r s");
    text(kSet, " ");
    EXPECT_EQ(call("sysclib", 43, {0x1300, kSet, 0x1500}), 0x1300);
    EXPECT_EQ(call("sysclib", 43, {0x1400, kSet, 0x1504}), 0x1400);
    // The second walk started in between, yet the first goes on to 'q' at 0x1302, because its
    // position is kept in the word at 0x1500.
    EXPECT_EQ(call("sysclib", 43, {0, kSet, 0x1500}), 0x1302);
    EXPECT_EQ(call("sysclib", 43, {0, kSet, 0x1504}), 0x1402);
    // strtok with a null text before any call has nothing to go on from.
    f.impl().reset();
    // Export 35 gets no save word, so its position has to be remembered between calls, and a reset
    // must leave none behind.
    EXPECT_EQ(call("sysclib", 35, {0, kSet}), 0);
}

// A negative guest count is 4 GiB: every counted run stops at the end of the memory it starts in.
TEST_F(Kernel, SysclibCountsStopAtTheEndOfTheirMemory) {
    // kTail lies 0x100 bytes before the end of the 2 MiB RAM, so a run from there may cover 256
    // bytes at most. kAll is the count -1 seen as unsigned.
    constexpr uint32_t kTail = 0x1FFF00, kAll = 0xFFFFFFFFu;
    // Sixteen bytes before the end of the 1 KiB scratchpad, whose last byte is 0x1F8003FF.
    constexpr uint32_t kSpr = 0x1F800000 + 0x3F0;
    struct Case {
        uint32_t number;
        std::initializer_list<uint32_t> args;
        int32_t result;
        uint32_t lastAddress; // the last byte of the memory, with its expected value
        uint8_t last;
    };
    // A copy from 0x1000 to the tail has room for 0x100 bytes, so its last one is the 0xFF at
    // 0x10FF. strcpy to one byte past its source keeps overwriting the byte it reads next and
    // would never meet a NUL. strncat finds its destination's NUL in the last byte of RAM, where
    // one 'x' fits and no terminator does.
    const Case cases[] = {
        {10, {kTail, 'q', kAll}, 0, 0x1FFFFF, 'x'},                // memchr finds nothing
        {11, {kTail, kTail, kAll}, 0, 0x1FFFFF, 'x'},              // memcmp
        {15, {kTail, kTail, kAll}, 0, 0x1FFFFF, 'x'},              // bcmp
        {12, {kTail, 0x1000, kAll}, kTail, 0x1FFFFF, 0xFF},        // memcpy
        {13, {kTail, 0x1000, kAll}, kTail, 0x1FFFFF, 0xFF},        // memmove
        {14, {kTail, 0x5A, kAll}, kTail, 0x1FFFFF, 0x5A},          // memset
        {14, {kSpr, 0x5A, kAll}, int32_t(kSpr), 0x1F8003FF, 0x5A}, // memset in the scratchpad
        {16, {0x1000, kTail, kAll}, 0, 0x1FFFFF, 0xFF},            // bcopy
        {17, {kTail, kAll}, 0, 0x1FFFFF, 0},                       // bzero
        {23, {kTail + 1, kTail, 0}, kTail + 1, 0x1FFFFF, 'x'},     // strcpy onto its own source
        {28, {kTail, kTail, kAll}, kTail, 0x1FFFFF, 'x'},          // strncat onto its own source
        {29, {kTail, kTail, kAll}, 0, 0x1FFFFF, 'x'},              // strncmp
        {30, {kTail, 0x1000, kAll}, kTail, 0x1FFFFF, 0},           // strncpy pads to the end
        {40, {kTail, 0x1000, kAll}, kTail, 0x1FFFFF, 0xFF},        // wmemcopy
        {41, {kTail, 0x5A5A5A5A, kAll}, kTail, 0x1FFFFF, 0x5A},    // wmemset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Earlier rows overwrite the tail, so both areas are filled afresh for each one.
        for (uint32_t i = 0; i < 0x100; ++i) {
            f.memory().write8(0x1000 + i, uint8_t(i + 1));
            f.memory().write8(kTail + i, 'x');
        }
        f.memory().write8(0x1080, 0); // the source text ends here; its raw bytes go on to 0xFF
        // The fill value i + 1 wraps to 0 at the last index; 0xFF replaces it, so that a completed
        // copy differs from cleared memory.
        f.memory().write8(0x1000 + 0xFF, 0xFF);
        f.memory().write8(kTail + 0xFF, c.number == 28 ? 0 : 'x'); // strncat's destination text ends here
        EXPECT_EQ(call("sysclib", c.number, c.args), c.result);
        EXPECT_EQ(f.memory().read8(c.lastAddress), c.last);
        EXPECT_EQ(f.memory().read8(c.lastAddress + 1), 0); // nothing written past the end
    }
}

TEST_F(Kernel, SysmemHeaplibLoadcore) {
    EXPECT_EQ(call("sysmem", 6, {}), 0x200000);
    EXPECT_EQ(call("sysmem", 7, {}), call("sysmem", 8, {}));
    const int32_t heap = call("heaplib", 4, {});
    const int32_t block = call("heaplib", 6, {uint32_t(heap), 100});
    EXPECT_NE(block, 0);
    call("heaplib", 5, {uint32_t(heap)});
    EXPECT_EQ(call("heaplib", 15, {uint32_t(block)}), 112); // freeing the heap keeps its blocks
    // Mode 2 asks for a block at a given address and gets exactly that address. Freeing one byte
    // further on fails, as no block starts there.
    EXPECT_EQ(call("sysmem", 4, {2, 64, 0xC0000}), 0xC0000);
    EXPECT_EQ(call("sysmem", 5, {0xC0001}), -1);
    EXPECT_EQ(call("loadcore", 11, {0}), 0);

    // An export table named thbase with three functions.
    const uint32_t table = 0x2000;
    // The layout used here is the magic at 0, the version at 8, the flags at 10, the name in eight
    // bytes at 12, and function addresses from 20 up to a zero word.
    f.memory().write32(table, kExportTableMagic);
    f.memory().write16(table + 8, 0x0101);
    text(table + 12, "thbase");
    f.memory().write32(table + 20, 0x3000), f.memory().write32(table + 24, 0x3004);
    f.memory().write32(table + 28, 0x3008), f.memory().write32(table + 32, 0);
    EXPECT_EQ(call("loadcore", 6, {table}), 0);
    // Index 2 is the third address, and the name's case does not matter. Index 3 meets the closing
    // zero word, and a version with 2 in its second byte finds no library with 1 there; both
    // answer 0.
    EXPECT_EQ(f.impl().registry.exportAddress("THBASE", 2, 0x10101), 0x3008u);
    EXPECT_EQ(f.impl().registry.exportAddress("thbase", 3, 0x10101), 0u);
    EXPECT_EQ(f.impl().registry.exportAddress("thbase", 0, 0x10201), 0u);
    EXPECT_EQ(call("loadcore", 27, {table, 7}), 0);
    // The low bit of the 7 passed in does not reach the flags, which read 6.
    EXPECT_EQ(f.memory().read16(table + 10), 6u);
    EXPECT_EQ(call("loadcore", 7, {table}), 0);
    // The first call removed the library, so the second finds nothing to release.
    EXPECT_EQ(call("loadcore", 7, {table}), -1);
}

TEST_F(Kernel, ExportRegistryVersions) {
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t table = 0x2000 + 0x100 * i;
        f.memory().write32(table, kExportTableMagic);
        f.memory().write16(table + 8, i ? 0x0104 : 0x0101);
        text(table + 12, "lib");
        f.memory().write32(table + 20, 0x5000 + i), f.memory().write32(table + 24, 0);
        EXPECT_TRUE(f.impl().registry.registerLibrary(table));
    }
    // Of the two tables named lib only the one with version 0x0104 is at least 0x0102, so its
    // address 0x2100 is the answer. A different major version is never a match.
    EXPECT_EQ(f.impl().registry.libraryAddress("lib", 0x10102), 0x2100u);
    EXPECT_EQ(f.impl().registry.libraryAddress("lib", 0x10202), 0u);
    // Writes 1025 function words with no zero among them, one more than a table may have, so
    // registration refuses it instead of scanning on. Turning the last word into the terminator
    // leaves 1024 functions, which is accepted.
    for (uint32_t i = 0; i < 1025; ++i)
        f.memory().write32(0x10014 + 4 * i, 0x100);
    f.memory().write32(0x10000, kExportTableMagic);
    EXPECT_FALSE(f.impl().registry.registerLibrary(0x10000));
    f.memory().write32(0x10014 + 4 * 1024, 0);
    EXPECT_TRUE(f.impl().registry.registerLibrary(0x10000));
}

TEST_F(Kernel, ImportStubDecoding) {
    const uint32_t table = 0x3000;
    f.memory().write32(table, kImportTableMagic);
    f.memory().write16(table + 8, 0x0102);
    text(table + 12, "thbase");
    // A stub is two words: jr ra, then an instruction whose low 16 bits carry the export number,
    // here 4 and 6.
    f.memory().write32(table + 20, 0x03E00008), f.memory().write32(table + 24, 0x24000004);
    f.memory().write32(table + 28, 0x03E00008), f.memory().write32(table + 32, 0x24000006);
    // The decoder gets only the stub's address. For the second stub it has to go back past the
    // first one to reach the table header with the name and version.
    const IopImportRef second = decodeImportStub(f.memory(), table + 28);
    EXPECT_TRUE(second.found);
    EXPECT_EQ(second.name, "thbase");
    EXPECT_EQ(second.exportNumber, 6);
    EXPECT_EQ(second.version, 0x0102);
    // This address is the second word of a stub, so no stub begins there.
    EXPECT_FALSE(decodeImportStub(f.memory(), table + 24).found);
}

TEST_F(Kernel, IntrmanAndDispatch) {
    EXPECT_EQ(call("intrman", 7, {9, 0x1000}), 0);
    EXPECT_EQ(f.memory().read32(0x1000), 9u);
    EXPECT_EQ(f.memory().iMask() & (1u << 9), 0u);
    EXPECT_FALSE(iop_dispatch_interrupt(f.impl().intrman, 9, f.impl()));
    // Export 17 saves the former state, 1, before it switches interrupts off, and export 18 puts a
    // saved state back.
    call("intrman", 17, {0x1004});
    EXPECT_EQ(f.memory().read32(0x1004), 1u);
    EXPECT_EQ(f.memory().iCtrl(), 0u);
    call("intrman", 18, {1});
    EXPECT_EQ(f.memory().iCtrl(), 1u);
    call("intrman", 10, {});
    EXPECT_EQ(last, 2); // not handled: on to the registry, then the warning
}

// RegisterIntrHandler answers as the console's (hardware test interrupt/register); the mode is ignored.
TEST_F(Kernel, RegisterIntrHandlerRefusesAnOccupiedOrBadLine) {
    struct Case {
        uint32_t number, line, mode, handler;
        int32_t result;
    };
    const Case cases[] = {
        {4, 3, 0, 0x4000, 0},
        {4, 3, 0, 0x4100, -104},
        {5, 3, 0, 0, 0},
        {4, 3, 0, 0, 0},
        {4, 3, 0, 0, 0},
        {4, 3, 0, 0x4000, 0},
        {4, 3, 0, 0, -104},
        {4, 0xFFFFFFFF, 0, 0x4000, -101},
        {4, 64, 0, 0x4000, -101},
        {4, 7, 0x80000000, 0x4000, 0},
        {4, 8, 0x7FFFFFFF, 0x4000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call("intrman", c.number, {c.line, c.mode, c.handler, 0}), c.result)
            << c.number << " line " << int32_t(c.line) << " handler " << c.handler;
    // The refused registrations have not replaced the handler.
    EXPECT_EQ(f.impl().intrman.handlers.at(3).address, 0x4000u);
}

TEST_F(Kernel, SecrmanModloadDmacman) {
    // A leftover 5 in v0 makes sure that the 0 is written by the export.
    ctx.gpr[reg::v0] = 5;
    EXPECT_EQ(call("secrman", 4, {}), 0);
    EXPECT_FALSE(f.host.logged("unhandled"));
    call("secrman", 6, {});
    EXPECT_TRUE(f.host.logged("[IOP] unhandled import secrman:6 version=0x101"));
    EXPECT_EQ(call("dmacman", 99, {}), 0);
    EXPECT_EQ(call("modload", 13, {}), 0);
}

TEST_F(Kernel, TimerAllocationAndCounting) {
    auto& t = f.impl().timers;
    // 16-bit requests for source 1 take counters 2, 0 and 1 in that order, then get -150. With a
    // prescale of 256, the 32-bit requests take 5, then 4.
    const uint32_t c2 = uint32_t(call("timrman", 4, {1, 16, 1}));
    EXPECT_EQ(c2, 0x3BF80112u);
    EXPECT_EQ(uint32_t(call("timrman", 4, {1, 16, 1})), iop_timer_id(0));
    EXPECT_EQ(uint32_t(call("timrman", 4, {1, 16, 1})), iop_timer_id(1));
    EXPECT_EQ(call("timrman", 4, {1, 16, 1}), -150);
    EXPECT_EQ(uint32_t(call("timrman", 4, {1, 32, 256})), iop_timer_id(5));
    EXPECT_EQ(uint32_t(call("timrman", 4, {1, 32, 256})), iop_timer_id(4));
    EXPECT_EQ(call("timrman", 4, {1, 32, 256}), -150);

    // The clock is set before the start because counting is measured from there: 1016 gives 16,
    // and 65536 cycles after the start the 16-bit count is back at 0.
    f.impl().cycles = 1000;
    EXPECT_EQ(call("timrman", 22, {c2, 1, 0, 1}), 0);
    EXPECT_EQ(call("timrman", 23, {c2}), 0);
    EXPECT_EQ(iop_timer_current_count(t.timers[2], 1016), 0x10u);
    EXPECT_EQ(iop_timer_current_count(t.timers[2], 1000 + 65536), 0u);
    // A running counter refuses a new compare handler with -156, and so does stopping one that
    // already stands still.
    EXPECT_EQ(call("timrman", 20, {c2, 5, 0x4000, 0}), -156);
    EXPECT_EQ(call("timrman", 24, {c2}), 0);
    EXPECT_EQ(call("timrman", 24, {c2}), -156);
    EXPECT_EQ(call("timrman", 10, {0x12345678}), -151);
    EXPECT_EQ(call("timrman", 22, {c2, 1, 2, 1}), -405);
    EXPECT_EQ(call("timrman", 22, {c2, 1, 0, 9}), -153);
}

TEST_F(Kernel, TimerCompareHandlerRestartsAndStops) {
    // A guest handler at 0x4000: returns its argument (a0) in v0.
    f.place(0x4000, {0x03E00008, addu(reg::v0, reg::a0, 0)});
    const uint32_t id = uint32_t(call("timrman", 4, {4, 32, 1})); // counter 3: horizontal-line source
    ASSERT_EQ(id, iop_timer_id(3));
    call("timrman", 22, {id, 4, 0, 1});
    // Sets the compare value to 1 and the handler's argument to 500. One horizontal line after the
    // start makes the event due, at cycle 2343.
    call("timrman", 20, {id, 1, 0x4000, 500});
    call("timrman", 23, {id});
    IopHardTimer& t = f.impl().timers.timers[3];
    EXPECT_EQ(t.compare_event, 2343u);
    // What the handler returns becomes the next compare value, so its argument 500 comes back as
    // the new compare.
    iop_timers_fire_due(f.impl().timers, 2343, f.impl());
    EXPECT_EQ(t.compare, 500u);
    EXPECT_TRUE(t.counting);
    t.compare_arg = 0; // the next call returns 0: the counter stops
    iop_timers_fire_due(f.impl().timers, t.compare_event, f.impl());
    EXPECT_FALSE(t.counting);
    EXPECT_EQ(t.mode, 0u);
}

TEST_F(Kernel, VblankWaits) {
    auto& tm = f.impl().threads;
    // The creation block holds, from its third word on, the entry address, the stack size and the
    // priority.
    const uint32_t block[5] = {0, 0, 0x4000, 0x800, 10};
    for (uint32_t i = 0; i < 5; ++i)
        f.memory().write32(0x1000 + 4 * i, block[i]);
    ctx.gpr[reg::a0] = 0x1000;
    // Export 4 creates the thread and export 6 starts it. The thread manager is called directly
    // because the waits below need a real thread to put to sleep.
    tm.handleThreadExport(4, ctx, 0);
    const int32_t id = int32_t(ctx.gpr[reg::v0]);
    ctx.gpr[reg::a0] = uint32_t(id);
    tm.handleThreadExport(6, ctx, 0);
    struct Case {
        uint32_t number;
        uint64_t now, until;
    };
    // The period is 615014 cycles. A wait begun exactly on the edge lasts until the next one, 2 *
    // 615014 = 1230028, while a wait begun one cycle earlier ends after one cycle. Export 5 waits
    // for a different point, 38438 cycles into the period.
    for (const Case& c : {Case{4, 615014, 1230028}, Case{4, 615013, 615014}, Case{5, 0, 38438}}) {
        IopThreadRecord* t = tm.pickThread(c.now, ~0u);
        ASSERT_NE(t, nullptr);
        iop_vblank_export(tm, c.number, t->context, c.now);
        EXPECT_EQ(t->wakeCycle, c.until);
        // Gives the processor back, so that the thread can be picked again once it is due.
        tm.releaseThread(t, kThreadExitSentinel);
        // Getting the same thread at the wake cycle shows that the wait ends there and not later.
        IopThreadRecord* woken = tm.pickThread(c.until, ~0u);
        ASSERT_EQ(woken, t);
        tm.releaseThread(woken, kThreadExitSentinel);
    }
}

TEST_F(Kernel, IomanDevices) {
    // Descriptor at 0x1000: name pointer, operations at +16; init at 0x4000 returns a0's low bit negated.
    text(0x1100, "dev");
    f.memory().write32(0x1000, 0x1100), f.memory().write32(0x1010, 0x1200);
    f.memory().write32(0x1200, 0), f.memory().write32(0x1204, 0);
    // The first operation is the init function, and 0 means there is none. The same descriptor may
    // be added repeatedly; only the 16 places limit it.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(call("ioman", 20, {0x1000}), 0);
    EXPECT_EQ(call("ioman", 20, {0x1000}), -1); // seventeenth
    // Removal goes by name and takes out a single entry, leaving 15.
    EXPECT_EQ(call("ioman", 21, {0x1100}), 0);
    EXPECT_EQ(f.impl().ioman.devices.size(), 15u);
    // Clears the remaining entries of the same name; otherwise the last removal would find one of
    // them.
    f.impl().ioman.reset();
    f.place(0x4000, {0x03E00008, addiu(reg::v0, 0, -1)});
    f.memory().write32(0x1200, 0x4000);
    // The init function now returns -1, so the device is refused and not kept, and removing it
    // fails too.
    EXPECT_EQ(call("ioman", 20, {0x1000}), -1);
    EXPECT_EQ(call("ioman", 21, {0x1100}), -1);
}

} // namespace
} // namespace kiro::iop
