/*
 * Tests the table that tracks which modules count as loaded. High-level loads are counted per name
 * and get ids from kFirstHighLevelId up, while physical modules are recorded under an id given by
 * the caller. Both kinds feed anyLoaded, but each has its own way out: unloadHighLevel for the
 * one, forgetPhysical for the other.
 */
#include "iop/registry/iop_module_table.h"

#include <gtest/gtest.h>

using namespace kiro::iop;

// Names are compared without device, folders, case, extension or version suffix: "rom0:SIFCMD" and
// "host0:modules/sifcmd.irx" are both sifcmd and share an id, while "cdrom0:\IRX\SIO2MAN.IRX;1" is
// sio2man and gets the next one.
TEST(IopModuleTable, HighLevelLoadsShareOneIdPerName) {
    IopModuleTable table;
    const IrxLoadResult first = table.loadHighLevel("rom0:SIFCMD");
    EXPECT_EQ(first.id, IopModuleTable::kFirstHighLevelId);
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(table.loadHighLevel("host0:modules/sifcmd.irx").id, first.id);
    EXPECT_EQ(table.loadHighLevel("cdrom0:\\IRX\\SIO2MAN.IRX;1").id, first.id + 1);
    // Starts at 5 so that the 0 below must have been written by the unload.
    int32_t status = 5;
    EXPECT_TRUE(table.unloadHighLevel(first.id, &status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(table.anyLoaded({"sifcmd"})) << "one load is still outstanding";
    EXPECT_TRUE(table.unloadHighLevel(first.id));
    EXPECT_FALSE(table.anyLoaded({"sifcmd"}));
    // Both loads are already undone, so a third unload has nothing to release and fails.
    EXPECT_FALSE(table.unloadHighLevel(first.id));

    const IrxLoadResult unknown = table.loadHighLevel("host0:GAMEONLY.IRX");
    EXPECT_EQ(unknown.id, -1);
    EXPECT_EQ(unknown.start, -1);
    EXPECT_EQ(table.loadHighLevel("").id, -1);
}

TEST(IopModuleTable, PhysicalModulesServiceNamesAndReset) {
    IopModuleTable table;
    // An empty list asks for no module, so it counts as loaded even in an empty table.
    EXPECT_TRUE(table.anyLoaded({}));
    EXPECT_FALSE(table.anyLoaded({"dbcman", "dbcm"}));
    // One match is enough: dbcm is loaded and dbcman is not.
    table.recordPhysical(3, "host0:IRX/DBCM.IRX");
    EXPECT_TRUE(table.anyLoaded({"dbcman", "dbcm"}));
    EXPECT_FALSE(table.unloadHighLevel(3)) << "a physical module is not unloaded here";
    table.forgetPhysical(IopModuleTable::kFirstHighLevelId); // no such module: nothing changes
    table.forgetPhysical(3);
    EXPECT_FALSE(table.anyLoaded({"dbcman", "dbcm"}));

    EXPECT_EQ(table.loadHighLevel("host0:SNDDRV.IRX").id, -1);
    // SNDDRV was refused a line earlier. Naming it as a service's module is what makes the same
    // load succeed.
    table.setServiceNames({"snddrv", ""});
    const IrxLoadResult served = table.loadHighLevel("host0:SNDDRV.IRX");
    EXPECT_EQ(served.id, IopModuleTable::kFirstHighLevelId);
    const IrxLoadResult kept = table.loadHighLevel("dbcm");
    table.forgetPhysical(kept.id);
    EXPECT_TRUE(table.anyLoaded({"dbcm"})) << "forgetPhysical leaves a high-level module";
    table.reset();
    EXPECT_FALSE(table.anyLoaded({"snddrv"}));
    // The id sequence starts over after a reset, so ids from before it must not be kept.
    EXPECT_EQ(table.loadHighLevel("snddrv").id, IopModuleTable::kFirstHighLevelId) << "names survive a reset";
}
