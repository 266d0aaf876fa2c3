// The patch line format: accepted and refused lines with their messages, the rules that commit groups, the
// listings the settings show, and the search for an ungrouped line.
#include "core/Patch/Patch.h"

#include "tests/common/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Patch;

// One line of patch text and the exact message it must cause.
struct LineCase {
    const char* line;
    const char* error; // null: accepted
};

TEST(PatchText, PatchLinesAreAcceptedOrRefusedWithTheirMessage) {
    // CPU and size names are case-sensitive, while spaces around fields are dropped. 100000000 has
    // nine hex digits and overflows 32 bits, and the double with seventeen digits overflows 64.
    // After its type and two counts a dpatch needs an offset and a value for each pattern and
    // replacement, so 1 and 1 call for four fields. Cutting the comment from the group line leaves
    // a space after the bracket, so it is no longer a header. Unknown keys and lines without an
    // equals sign pass silently.
    const LineCase cases[] = {
        {"patch=1,EE,10A000,word,1", nullptr},
        {"patch = 0 , IOP , 0 , bytes , 0A0B0C", nullptr},
        {"patch=1,ee,10A000,word,1", "(Patch) Error Parsing: patch=1,ee,10A000,word,1: Unrecognized CPU Target: 'ee'"},
        {"patch=1,EE,0x10A000,word,1",
         "(Patch) Error Parsing: patch=1,EE,0x10A000,word,1: Malformed address '0x10A000', a hex number without prefix "
         "(e.g. 0123ABCD) is expected"},
        {"patch=1,EE,100000000,word,1",
         "(Patch) Error Parsing: patch=1,EE,100000000,word,1: Malformed address '100000000', a hex number without "
         "prefix (e.g. 0123ABCD) is expected"},
        {"patch=4,EE,0,word,1",
         "(Patch) Error Parsing: patch=4,EE,0,word,1: Invalid 'place' value '4' (0: on boot only, 1: continuously, 2: "
         "on boot and continuously, 3: on boot and when enabled in the GUI)"},
        {"patch=1,EE,0,word,1,2", "(Patch) Error Parsing: patch=1,EE,0,word,1,2: Expected 5 data parameters; only found 6"},
        {"patch=1,EE,0,Word,1", "(Patch) Error Parsing: patch=1,EE,0,Word,1: Unrecognized Operand Size: 'Word'"},
        {"patch=1,EE,0,double,10000000000000000",
         "(Patch) Error Parsing: patch=1,EE,0,double,10000000000000000: Malformed data '10000000000000000', a hex "
         "number without prefix (e.g. 0123ABCD) is expected"},
        {"patch=1,EE,0,bytes,G0",
         "(Patch) Error Parsing: patch=1,EE,0,bytes,G0: Malformed data 'G0', a hex string without prefix (e.g. "
         "0123ABCD) is expected"},
        {"gsaspectratio=16:9", nullptr},
        {"gsaspectratio=16:0", "Patch error: 16:0 is an unknown aspect ratio."},
        {"gsaspectratio=0:9", "Patch error: 0:9 is an unknown aspect ratio."},
        {"gsaspectratio=16x9", "Patch error: 16x9 is an unknown aspect ratio."},
        {"gsinterlacemode=9", nullptr},
        {"gsinterlacemode=10", "Patch error: 10 is an unknown interlace mode."},
        {"gsinterlacemode=-1", "Patch error: -1 is an unknown interlace mode."},
        {"dpatch=0,1,1,0,2402,4,0", nullptr},
        {"dpatch=1,1,1,0,2402,4,0",
         "(dPatch) Error Parsing: dpatch=1,1,1,0,2402,4,0: Unsupported version/type '1', only 0 is currently supported"},
        {"dpatch=0,1,1,0,1",
         "(dPatch) Error Parsing: dpatch=0,1,1,0,1: Expected 2 fields for each 1 patterns and 1 replacements; found 2"},
        {"dpatch=0,1", "(dPatch) Error Parsing: dpatch=0,1: Expected at least 3 data parameters; only found 2"},
        {"dpatch=0,1,0,zz,1",
         "(dPatch) Error Parsing: dpatch=0,1,0,zz,1: Malformed offset 'zz', a hex number without prefix (e.g. "
         "0123ABCD) is expected"},
        {"[Group] // a comment", "Malformed patch line: [Group] "},
        {"author=nobody", nullptr},
        {"no equals sign", nullptr},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        PatchList list;
        LogCapture capture(LogLevel::Error);
        // The valid line added after each case causes no error of its own, so any message captured
        // belongs to the case.
        LoadGroupsFromText(list, std::string(c.line) + "\npatch=0,EE,0,byte,0\n");
        const std::vector<std::string> errors = capture.texts();
        if (c.error) {
            // Asserted, not just expected, because the next line reads element 0.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.error);
        } else {
            // The streamed errors[0] is evaluated only if the check fails, and then the list has
            // an element.
            EXPECT_TRUE(errors.empty()) << errors[0];
        }
    }
}

TEST(PatchText, CommandsCarryTheirFields) {
    PatchList list;
    LoadGroupsFromText(list, "patch=1, EE, 10A000, word, 1\npatch=0,IOP,20,bytes,0A0B0C\n"
                             "dpatch=0,1,1,0,2402,4,0 // trailing comment\n");
    ASSERT_EQ(list.size(), 1u);
    const PatchGroup& g = list[0];
    ASSERT_EQ(g.patches.size(), 2u);
    // ToString puts the size before the address and pads the address to eight lower-case digits,
    // so 10A000 becomes 0010a000.
    EXPECT_EQ(g.patches[0].ToString(), "1,EE,word,0010a000,1");
    // For the bytes size, data holds the length, here 3 for 0A0B0C, and the values themselves are
    // in bytes.
    EXPECT_EQ(g.patches[1].data, 3u);
    EXPECT_EQ(std::vector<u8>(g.patches[1].bytes.get(), g.patches[1].bytes.get() + 3), (std::vector<u8>{10, 11, 12}));
    ASSERT_EQ(g.dpatches.size(), 1u);
    // After the type and the counts 1 and 1, the pair 0,2402 is the pattern and 4,0 the
    // replacement. The comment at the end of the line is cut before parsing.
    EXPECT_EQ(g.dpatches[0].pattern, (std::vector<DynamicPatchWord>{{0, 0x2402}}));
    EXPECT_EQ(g.dpatches[0].replacement, (std::vector<DynamicPatchWord>{{4, 0}}));
}

TEST(PatchText, GroupsAreCommittedByTheirRules) {
    PatchList list;
    LogCapture capture(LogLevel::Info);
    // A header ends the group before it. OnlyAnOverride has no patch commands and is not kept, the
    // second First is dropped as a duplicate, and the commands under the empty header go to the
    // ungrouped list.
    const u32 n = LoadGroupsFromText(list,
                                     "gsaspectratio=16:9\n"
                                     "patch=0,EE,1,byte,1\n"
                                     "[First]// comment\n"
                                     "gsaspectratio=4:3\n"
                                     "patch=0,EE,2,byte,2\n"
                                     "[OnlyAnOverride]\n"
                                     "gsinterlacemode=3\n"
                                     "[]\n"
                                     "patch=0,EE,3,byte,3\n"
                                     "[First]\n"
                                     "patch=0,EE,4,byte,4\n");
    // Counts the groups added, the ungrouped one and First. The later merge into the ungrouped
    // list adds none.
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "");
    EXPECT_EQ(list[0].patches.size(), 2u) << "the empty header's commands join the ungrouped list";
    EXPECT_EQ(list[0].override_aspect_ratio, 16.0f / 9.0f);
    EXPECT_EQ(list[1].name, "First");
    EXPECT_EQ(list[1].override_aspect_ratio, 4.0f / 3.0f);
    EXPECT_TRUE(capture.contains("Malformed patch name: []"));
    EXPECT_TRUE(capture.contains("Patch: Merging 1 new patch commands into ungrouped list."));
    EXPECT_TRUE(capture.contains("Patch: Skipped loading patch 'First' since a patch with a duplicate name was already loaded."));

    // A second text merges its ungrouped commands into the same group.
    EXPECT_EQ(LoadGroupsFromText(list, "patch=0,EE,5,byte,5\n"), 0u);
    EXPECT_EQ(list[0].patches.size(), 3u);
}

TEST(PatchText, ListingsShowTheirPlaceAndTexts) {
    std::vector<PatchListing> listings;
    u32 ungrouped = 0;
    // A listing has a place only if the group's commands share one. Same uses 2 twice and gets 2,
    // Mixed uses 1 and 2 and gets none, and the dpatch in Dynamic leaves it without one. The
    // command before the first header is counted in ungrouped instead of being listed.
    ReadPatchListings(listings,
                      "patch=1,EE,0,byte,0\n"
                      "[Same]\ndescription=first\ncomment=second\nauthor=me\npatch=2,EE,0,byte,0\npatch=2,EE,4,byte,0\n"
                      "[Mixed]\npatch=1,EE,0,byte,0\npatch=2,EE,0,byte,0\n"
                      "[Dynamic]\npatch=0,EE,0,byte,0\ndpatch=0,0,0\n"
                      "[Same]\n",
                      &ungrouped);
    EXPECT_EQ(ungrouped, 1u);
    // The second Same header adds no entry, so four headers give three listings.
    ASSERT_EQ(listings.size(), 3u);
    EXPECT_EQ(listings[0].name, "Same");
    EXPECT_EQ(listings[0].place, 2);
    // The comment line that follows does not replace the description already read.
    EXPECT_EQ(listings[0].description, "first");
    EXPECT_EQ(listings[0].author, "me");
    EXPECT_FALSE(listings[1].place.has_value());
    EXPECT_FALSE(listings[2].place.has_value());
}

TEST(PatchText, AnUngroupedPatchIsOneBeforeTheFirstHeader) {
    // The leading note is passed over, and what counts is the patch line ahead of [A].
    EXPECT_TRUE(HasUngroupedPatch("// note\npatch=0,EE,0,byte,0\n[A]\n"));
    EXPECT_FALSE(HasUngroupedPatch("[A]\npatch=0,EE,0,byte,0\n"));
    // An author line is outside any group too, but it is not a patch command.
    EXPECT_FALSE(HasUngroupedPatch("author=x\n"));
}

} // namespace
