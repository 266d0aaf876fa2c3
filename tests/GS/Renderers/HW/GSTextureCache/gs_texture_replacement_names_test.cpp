// The pack-file grammar as a table of names read and refused, the dump names written for them, and the
// keys and names carrying the same fields.
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The format table a name's palette and format class come from is filled by the local memory.
class TextureNames : public ::testing::Test {
protected:
    GSLocalMemory mem_;
};

TEST_F(TextureNames, PackFileNamesReadAsTheGrammarSays) {
    struct Case {
        const char* file;
        std::optional<TextureName> name;
    };
    const Case cases[] = {
        {"0123456789abcdef-00000000.png", TextureName{0x0123456789abcdefull, 0, 0, 0, 0, 0}},
        {"aa-bb-r64x32-00001234.dds", TextureName{0xaa, 0xbb, 64, 32, 0x1234, 0}},
        {"aa-r64x32-00001234.png", TextureName{0xaa, 0, 64, 32, 0x1234, 0}},
        {"aa-bb-00001234.png", TextureName{0xaa, 0xbb, 0, 0, 0x1234, 0}},
        // The old region form: u 16..32, v 0..32.
        {"aa-r20000000200010-00000000.png", TextureName{0xaa, 0, 16, 32, 0, 0}},
        {"aa-bb-r20000000200010-00000000.png", TextureName{0xaa, 0xbb, 16, 32, 0, 0}},
        // Bit 14 of the format is dropped.
        {"aa-00004000.png", TextureName{0xaa, 0, 0, 0, 0, 0}},
        {"AA-0000ABCD.PNG", TextureName{0xaa, 0, 0, 0, 0xabcd & ~0x4000u, 0}},
        // Refused: the character after the format is not '.', or a field is missing.
        {"aa-bb-00001234-mip1.png", std::nullopt},
        {"aa.png", std::nullopt},
        {"texture.png", std::nullopt},
        {"aa-bb-r64x-00001234.png", std::nullopt},
        {"aa-00001234", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<TextureName> got = ParseReplacementFileName(c.file);
        ASSERT_EQ(got.has_value(), c.name.has_value());
        if (got) EXPECT_EQ(*got, *c.name);
    }
}

TEST_F(TextureNames, DumpNamesReadBackAsTheSameName) {
    // PSMT8 (0x13) has a palette, PSMCT32 (0) has none; TW 6, TH 5.
    const u32 t8 = 0x13 | 6 << 6 | 5 << 10, t32 = 6 << 6 | 5 << 10;
    struct Case {
        TextureName name;
        const char* file;
    };
    const Case cases[] = {
        // Hashes are written without leading zeros.
        {{0x0123456789abcdefull, 0, 0, 0, 0, 0}, "123456789abcdef-00000000.png"},
        {{0x0123456789abcdefull, 0, 0, 0, 0, 1}, "123456789abcdef-00000000-mip1.png"},
        {{0xaa, 0xbb, 0, 0, t8, 0}, "aa-bb-00001593.png"},
        {{0xaa, 0xbb, 16, 64, t8, 2}, "aa-bb-r16x64-00001593-mip2.png"},
        {{0xaa, 0, 16, 64, t32, 0}, "aa-r16x64-00001580.png"},
        {{0xaa, 0, 0, 0, t32, 0}, "aa-00001580.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DumpFileName(c.name), c.file);
        if (c.name.mip_level == 0) {
            const std::optional<TextureName> back = ParseReplacementFileName(c.file);
            ASSERT_TRUE(back) << c.file;
            EXPECT_EQ(*back, c.name);
        }
    }
}

TEST_F(TextureNames, KeysAndNamesCarryTheSameFields) {
    GSTextureCache::HashCacheKey key;
    key.TEX0Hash = 0x1122334455667788ull;
    key.CLUTHash = 0x99;
    key.TEX0 = (u64{0x02} << 20) | (u64{7} << 26) | (u64{6} << 30); // PSMCT16: no palette, 16-bit
    key.TEXA = 0x80000080FFull & 0xFF000080FFull;
    key.region_width = 12;
    const TextureName n = TextureNameFromKey(key);
    EXPECT_EQ(n.CLUTHash, 0u) << "a format without a palette names no palette";
    EXPECT_EQ(n.format_bits, 0x02u | 7 << 6 | 6 << 10 | 0xFFu << 15 | 1u << 23 | 0x80u << 24);
    GSTextureCache::HashCacheKey back = key;
    back.CLUTHash = 0;
    EXPECT_EQ(HashCacheKeyFromTextureName(n), back);
}

} // namespace
