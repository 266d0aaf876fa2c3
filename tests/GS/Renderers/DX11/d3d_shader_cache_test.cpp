// The shader cache's file pair byte for byte over a recording compiler: a fresh pair, appended entries
// keyed by RFC 1321 digests, hits from the file, and the pairs that are made anew (an old version, an entry
// past the blob's end even when its offset and size wrap in 32 bits, a blob that cannot be read back).
#include "GS/Renderers/DX11/D3DCompileHLSL.h"

#include "common/EmuFolders.h"
#include "common/MD5Digest.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

using namespace D3D;

std::vector<u8> file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
void write_bytes(const std::string& path, const std::vector<u8>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
u32 word(const std::vector<u8>& b, size_t at) {
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}
std::array<u8, 16> md5(std::string_view s) {
    std::array<u8, 16> d{};
    MD5Digest m;
    m.Update(s.data(), u32(s.size()));
    m.Final(d.data());
    return d;
}

// Compiles to the target, entry and source joined; a source holding "error" fails.
struct RecordingCompiler {
    int calls = 0;
    HLSLCompiler fn() {
        return [this](std::string_view src, const ShaderMacro*, const char* entry, const char* target, u32) {
            ++calls;
            CompileOutput out;
            out.ok = src.find("error") == std::string_view::npos;
            out.result = out.ok ? 0 : -2147467259;
            out.messages = out.ok ? "" : "error X3000: syntax error";
            const std::string code = std::string(target) + ":" + entry + ":" + std::string(src);
            out.code.assign(code.begin(), code.end());
            return out;
        };
    }
};

struct ShaderCache : ::testing::Test {
    qor_test::TempDir dir{"qor-d3d-cache"};
    RecordingCompiler compiler;
    std::string idx() const { return dir.file("d3d_shaders_sm50.idx"); }
    std::string bin() const { return dir.file("d3d_shaders_sm50.bin"); }
    void SetUp() override { EmuFolders::Logs = dir.path().string(); }
};

TEST_F(ShaderCache, AFreshPairGrowsByOneEntryPerCompileKeyedByTheDigests) {
    ShaderBlobCache cache(compiler.fn());
    ASSERT_TRUE(cache.Open(0xb000, false, dir.path().string(), false));
    EXPECT_EQ(file_bytes(idx()), (std::vector<u8>{109, 0, 0, 0}));
    EXPECT_TRUE(file_bytes(bin()).empty());

    const ShaderMacro macros[] = {{"PS_A", "1"}, {"PS_BB", "22"}, {nullptr, nullptr}};
    const auto code = cache.GetShaderBlob(ShaderType::Pixel, "float4 main();", macros, "ps_main");
    ASSERT_TRUE(code);
    const std::vector<u8> i = file_bytes(idx()), b = file_bytes(bin());
    ASSERT_EQ(i.size(), 4u + 64u);
    EXPECT_EQ(b, *code);
    EXPECT_EQ(std::string(code->begin(), code->end()), "ps_5_0:ps_main:float4 main();");
    const auto src = md5("float4 main();"), mac = md5("PS_A1PS_BB22"), ent = md5("ps_main");
    EXPECT_TRUE(std::equal(src.begin(), src.end(), i.begin() + 4));
    EXPECT_TRUE(std::equal(mac.begin(), mac.end(), i.begin() + 20));
    EXPECT_TRUE(std::equal(ent.begin(), ent.end(), i.begin() + 36));
    EXPECT_EQ(word(i, 52), 14u); // source length
    EXPECT_EQ(word(i, 56), 1u);  // pixel shader
    EXPECT_EQ(word(i, 60), 0u);  // offset in the blob file
    EXPECT_EQ(word(i, 64), u32(code->size()));

    // The same request is served from the files, in this run and the next.
    EXPECT_EQ(cache.GetShaderBlob(ShaderType::Pixel, "float4 main();", macros, "ps_main"), code);
    EXPECT_EQ(compiler.calls, 1);
    cache.Close();
    ShaderBlobCache again(compiler.fn());
    ASSERT_TRUE(again.Open(0xb100, false, dir.path().string(), false));
    EXPECT_EQ(again.Files().EntryCount(), 1u);
    EXPECT_EQ(again.GetShaderBlob(ShaderType::Pixel, "float4 main();", macros, "ps_main"), code);
    EXPECT_EQ(compiler.calls, 1);
    // A changed definition, no list, and an empty list are three other keys.
    const ShaderMacro changed[] = {{"PS_A", "1"}, {"PS_BB", "23"}, {nullptr, nullptr}};
    const ShaderMacro empty[] = {{nullptr, nullptr}};
    again.GetShaderBlob(ShaderType::Pixel, "float4 main();", changed, "ps_main");
    again.GetShaderBlob(ShaderType::Pixel, "float4 main();", nullptr, "ps_main");
    again.GetShaderBlob(ShaderType::Pixel, "float4 main();", empty, "ps_main");
    EXPECT_EQ(compiler.calls, 4);
    EXPECT_EQ(file_bytes(idx()).size(), 4u + 4 * 64u);
    EXPECT_NE(MakeShaderCacheKey(1, "s", nullptr, "e"), MakeShaderCacheKey(1, "s", empty, "e"));
}

// Keys made through remembered digests equal those of the bytes given, whatever was asked before: sources of
// one length, the empty source, more sources than are remembered, and a buffer changed in place.
TEST(ShaderCacheKeys, RememberedSourceDigestsAreThoseOfTheBytesGiven) {
    SourceDigests digests;
    std::string buffer = "float4 c;";
    const ShaderMacro macros[] = {{"PS_A", "1"}, {nullptr, nullptr}};
    struct Step {
        std::string_view source;
        std::function<void()> before;
    };
    const std::vector<Step> steps = {
        {"float4 a;", {}}, {"float4 b;", {}}, {"float4 a;", {}}, {"", {}}, {"s0", {}}, {"s1", {}}, {"s2", {}},
        {"s3", {}}, {"s4", {}}, {"s0", {}}, {"", {}}, {buffer, {}}, {buffer, [&] { buffer[7] = 'd'; }},
        {buffer, [&] { buffer[7] = 'c'; }},
    };
    for (const Step& step : steps) {
        if (step.before) step.before();
        const std::string text(step.source);
        const ShaderCacheKey key = MakeShaderCacheKey(1, step.source, macros, "ps_main", digests);
        EXPECT_EQ(key, MakeShaderCacheKey(1, text, macros, "ps_main")) << text;
        EXPECT_EQ(key.source_hash, md5(text)) << text;
    }
}

// A source changed in place (same address and length) is another shader; the first text is still served
// from the file.
TEST_F(ShaderCache, ASourceChangedInPlaceIsCompiledAnew) {
    ShaderBlobCache cache(compiler.fn());
    ASSERT_TRUE(cache.Open(0xb000, false, dir.path().string(), false));
    std::string source = "float4 main();";
    const auto first = cache.GetShaderBlob(ShaderType::Pixel, source, nullptr, "ps_main");
    source[7] = 'x';
    const auto second = cache.GetShaderBlob(ShaderType::Pixel, source, nullptr, "ps_main");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::string(second->begin(), second->end()), "ps_5_0:ps_main:float4 xain();");
    EXPECT_EQ(compiler.calls, 2);
    source[7] = 'm';
    EXPECT_EQ(cache.GetShaderBlob(ShaderType::Pixel, source, nullptr, "ps_main"), first);
    EXPECT_EQ(compiler.calls, 2);
}

TEST_F(ShaderCache, BadPairsAreMadeAnew) {
    struct Case {
        const char* name;
        void (*spoil)(std::vector<u8>& idx, std::vector<u8>& bin);
    };
    const Case cases[] = {
        {"version 108", [](std::vector<u8>& i, std::vector<u8>&) { i[0] = 108; }},
        {"entry one byte past the blob", [](std::vector<u8>& i, std::vector<u8>&) { i[64] += 1; }},
        // offset + size wraps to a small number in 32 bits
        {"offset and size wrapping", [](std::vector<u8>& i, std::vector<u8>&) {
             i[60] = i[61] = i[62] = i[63] = 0xFF;
             i[64] = 2;
             i[65] = i[66] = i[67] = 0;
         }},
    };
    for (const Case& c : cases) {
        {
            ShaderBlobCache cache(compiler.fn());
            ASSERT_TRUE(cache.Open(0xb000, false, dir.path().string(), false));
            ASSERT_TRUE(cache.GetShaderBlob(ShaderType::Vertex, "vs", nullptr, "vs_main"));
        }
        std::vector<u8> i = file_bytes(idx()), b = file_bytes(bin());
        c.spoil(i, b);
        write_bytes(idx(), i);
        write_bytes(bin(), b);
        ShaderBlobCache cache(compiler.fn());
        ASSERT_TRUE(cache.Open(0xb000, false, dir.path().string(), false)) << c.name;
        EXPECT_EQ(cache.Files().EntryCount(), 0u) << c.name;
        EXPECT_EQ(file_bytes(idx()), (std::vector<u8>{109, 0, 0, 0})) << c.name;
        EXPECT_TRUE(file_bytes(bin()).empty()) << c.name;
    }
}

TEST_F(ShaderCache, ABlobThatCannotBeReadIsCompiledAgainAndStoredAfresh) {
    ShaderBlobCache cache(compiler.fn());
    ASSERT_TRUE(cache.Open(0xb000, false, dir.path().string(), false));
    const auto code = cache.GetShaderBlob(ShaderType::Compute, "cs", nullptr, "cs_main");
    ASSERT_TRUE(code);
    // Another program cuts the blob file short while the cache is open.
    std::filesystem::resize_file(bin(), 2);
    EXPECT_EQ(cache.GetShaderBlob(ShaderType::Compute, "cs", nullptr, "cs_main"), code);
    EXPECT_EQ(compiler.calls, 2);
    EXPECT_EQ(file_bytes(idx()).size(), 4u + 64u);
    EXPECT_EQ(file_bytes(bin()), *code);
    EXPECT_EQ(cache.GetShaderBlob(ShaderType::Compute, "cs", nullptr, "cs_main"), code);
    EXPECT_EQ(compiler.calls, 2);
}

TEST_F(ShaderCache, FailedCompilesWriteNumberedDumps) {
    ShaderBlobCache cache(compiler.fn());
    ASSERT_TRUE(cache.Open(0xa000, false, dir.path().string(), true));
    const ShaderMacro macros[] = {{"A", "1"}, {nullptr, nullptr}};
    EXPECT_FALSE(cache.GetShaderBlob(ShaderType::Pixel, "error here", macros, "ps_main"));
    EXPECT_FALSE(cache.GetShaderBlob(ShaderType::Pixel, "error again", nullptr, "ps_main"));
    // Numbered across the process: find the two newest.
    std::vector<std::string> dumps;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("zamrix_bad_shader_", 0) == 0) dumps.push_back(e.path().string());
    ASSERT_EQ(dumps.size(), 2u);
    std::sort(dumps.begin(), dumps.end());
    const std::vector<u8> first = file_bytes(dumps[0]);
    EXPECT_EQ(std::string(first.begin(), first.end()),
              "error here\n\nCompile as ps_4_0 failed: -2147467259\nerror X3000: syntax error\n#define A 1\n");
    // No files with the cache turned off.
    EXPECT_FALSE(std::filesystem::exists(dir.file("d3d_shaders_sm40.idx")));
}

TEST(ShaderCacheNames, ModelsTargetsAndLevels) {
    EXPECT_STREQ(ShaderModelName(0x40), "sm40");
    EXPECT_STREQ(ShaderModelName(0x51), "sm51");
    EXPECT_STREQ(ShaderModelName(0x60), "unk");
    EXPECT_STREQ(ShaderTarget(ShaderType::Vertex, 0x41), "vs_4_1");
    EXPECT_STREQ(ShaderTarget(ShaderType::Compute, 0x60), "cs_5_1");
    EXPECT_EQ(ShaderCompileFlags(true), 0x400005u);
    EXPECT_EQ(ShaderCompileFlags(false), 0x8000u);
    RecordingCompiler c;
    ShaderBlobCache cache(c.fn());
    EXPECT_FALSE(cache.Open(0xc000, false, "", true)); // 12_0 is not a Direct3D 11 cache level
    ASSERT_TRUE(cache.Open(0xb100, true, "", true));
    EXPECT_EQ(cache.ShaderModel(), 0x50u);
}

} // namespace
