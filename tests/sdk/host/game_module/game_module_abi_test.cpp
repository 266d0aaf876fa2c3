/*
 * Pins the table layout that host and game module share: two header fields read as one 64-bit
 * word, the numbers of chosen slots, and lookup of an entry by slot number. Generated entries
 * follow the fixed ones, so a slot number less kFixedHostFunctionCount indexes both the generated
 * pointers and their names.
 */
#include <cstring>
#include <string>

#include "sdk/host/game_module/game_module.h"
#include <gtest/gtest.h>

TEST(GameModuleAbi, TableHeaderReadsAsOneWord) {
    HostFunctionTable table{};
    table.version = kHostFunctionTableVersion;
    table.total_size = kHostFunctionTableSize;
    uint64_t word = 0;
    std::memcpy(&word, &table, sizeof word);
    // Little-endian order puts version 1 in the low half and the size, 0x610 or 1552 bytes, in the
    // high half.
    EXPECT_EQ(word, 0x0000061000000001ull);
}

TEST(GameModuleAbi, GeneratedSlotsFollowTheList) {
    EXPECT_EQ(kHostSlot_InitTLB, 21u);
    EXPECT_EQ(kHostSlot_sceSifSendCmd, 31u);
    EXPECT_EQ(kHostSlot_isceSifSetDChain, 32u);
    EXPECT_EQ(kHostSlot_sceDmaSend, 66u);
    EXPECT_EQ(kHostSlot_sceDmaSend_67, 67u);
    EXPECT_EQ(kHostSlotOneResult37, 37u);
    EXPECT_EQ(kHostSlot_sceWrite, 191u);
    EXPECT_EQ(kHostSlot_Vu1Start, 192u);
    EXPECT_STREQ(kGeneratedHostFunctionNames[kHostSlot_sceCdRead - kFixedHostFunctionCount], "sceCdRead");
    // An unnamed slot has an empty string, not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(kGeneratedHostFunctionNames[kHostSlotZeroResult164 - kFixedHostFunctionCount], "");
}

TEST(GameModuleAbi, SlotAccessorCountsFromTheFirstFixedEntry) {
    HostFunctionTable table{};
    table.record_dispatch = [](PS2Runtime*, uint32_t) {};
    table.generated[kHostSlot_sceWrite - kFixedHostFunctionCount] = [](uint8_t*, R5900Context*, PS2Runtime*) {
    };
    EXPECT_EQ(host_function_slot(&table, kHostSlotRecordDispatch),
              reinterpret_cast<void*>(table.record_dispatch));
    EXPECT_EQ(host_function_slot(&table, kHostSlot_sceWrite),
              reinterpret_cast<void*>(table.generated[kHostSlot_sceWrite - kFixedHostFunctionCount]));
}
