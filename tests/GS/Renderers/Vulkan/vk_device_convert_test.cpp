// The device as Create leaves it: its utility pipelines draw, and a conversion's pixels equal the CPU's.

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "GS/Renderers/Vulkan/VKUtilityShaders.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Format = GSTexture::Format;
// Small enough to compare every pixel, and unequal, so swapped axes show up.
constexpr int kW = 8, kH = 4;

// Bytes that cover every bit of each channel, alpha on both sides of 128.
u32 source_pixel(int x, int y) {
    const u32 r = static_cast<u32>(x * 37 + y * 5) & 0xFF, g = static_cast<u32>(x * 11 + y * 71) & 0xFF;
    // Where x + y is even, alpha is x * 16, at most 112 in the 8-pixel-wide images; the other
    // pixels have 255. Pixel (1, 0) has red 0x25, green 0x0B, blue 0xE2 and alpha 0xFF, which
    // packs to 0xFFE20B25.
    const u32 b = static_cast<u32>(255 - x * 29 - y * 3) & 0xFF, a = (x + y) % 2 ? 0xFF : static_cast<u32>(x * 16);
    return r | (g << 8) | (b << 16) | (a << 24);
}

u32 copied(u32 c) { return c; }

// 8-bit RGBA to a 5:5:5:1 word: the top bits of each channel.
u32 to_rgb5a1(u32 c) {
    // For 0xFFE20B25 the channels cut down to 4, 1, 28 and 1, which pack to 0xF024.
    return ((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10) | ((c >> 31) << 15);
}

// Adds a hand-recorded draw to the device fixture. Draw binds a convert pipeline itself, so the
// pipelines can be tested apart from StretchRect, which the later tests go through. The sampler is
// created on first use and kept until TearDown.
class DeviceConvert : public VulkanDeviceTest {
protected:
    void TearDown() override {
        // Needs dev(), so it comes before the base class tears down.
        if (sampler_) vkDestroySampler(dev()->GetDevice(), sampler_, nullptr);
        VulkanDeviceTest::TearDown();
    }

    VkSampler PointSampler() {
        if (sampler_) return sampler_;
        auto ci = MakeVkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        // Nearest filtering gives each target pixel one unmixed texel, which exact comparison
        // depends on.
        ci.magFilter = ci.minFilter = VK_FILTER_NEAREST;
        ci.addressModeU = ci.addressModeV = ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        ci.maxLod = 0.25f;
        EXPECT_EQ(vkCreateSampler(dev()->GetDevice(), &ci, nullptr, &sampler_), VK_SUCCESS);
        return sampler_;
    }

    // One full-target quad through the convert pipeline of that shader.
    void Draw(u32 shader, GSTextureVK* src, GSTextureVK* dst) {
        const int index = ConvertPipelineIndex(MakeConvertRequest(shader));
        // A negative index means there is no convert pipeline for the request, and it would index
        // outside the array below.
        ASSERT_GE(index, 0);
        const VKUtilityPipelines& p = dev()->GetUtilityPipelines();
        // Each vertex is eight floats: a four-part position, u and v, and two left at zero. That
        // makes the 32 bytes passed to ReserveMemory below.
        const float quad[4][8] = {{-1, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {-1, -1, 0, 1, 0, 1}, {1, -1, 0, 1, 1, 1}};
        VKStreamBuffer& vb = dev()->GetVertexStreamBuffer();
        ASSERT_TRUE(vb.ReserveMemory(sizeof quad, 32));
        // Taken before Commit, which moves the stream on; the vertex binding needs the place where
        // this quad was written.
        const VkDeviceSize vb_offset = vb.GetCurrentOffset();
        std::memcpy(vb.GetCurrentHostPointer(), quad, sizeof quad);
        vb.Commit(sizeof quad);

        // Both layout changes are recorded before the render pass begins, because ordinary image
        // barriers do not belong inside one.
        src->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        dst->TransitionLayout(GSTextureVK::Layout::ColorAttachment);
        // The load operation may drop the old pixels because the quad covers the whole target.
        const VkRenderPass rp = dev()->GetRenderPass(dst->GetVkFormat(), VK_FORMAT_UNDEFINED,
                                                     VK_ATTACHMENT_LOAD_OP_DONT_CARE);
        ASSERT_NE(rp, VK_NULL_HANDLE);
        const VkRect2D area{{0, 0}, {static_cast<u32>(kW), static_cast<u32>(kH)}};
        dev()->BeginRenderPass(rp, dst->GetFramebuffer(false), area);
        const VkCommandBuffer cmd = dev()->GetCurrentCommandBuffer();
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.convert_pipelines[static_cast<size_t>(index)]);
        const VkViewport vp{0, 0, static_cast<float>(kW), static_cast<float>(kH), 0, 1};
        vkCmdSetViewport(cmd, 0, 1, &vp);
        vkCmdSetScissor(cmd, 0, 1, &area);
        const VkDescriptorImageInfo image{PointSampler(), src->GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        auto write = MakeVkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstBinding = 0;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &image;
        // The image is pushed into the command buffer, so no descriptor set has to be allocated or
        // kept alive for this draw.
        vkCmdPushDescriptorSetKHR(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, dev()->GetUtilityPipelineLayout(), 0, 1,
                                  &write);
        const VkBuffer buffer = vb.GetBuffer();
        vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &vb_offset);
        vkCmdDraw(cmd, 4, 1, 0, 0);
        dev()->EndRenderPass();
        // These commands bypass the device's own draw functions, so the texture has to be told
        // here that it now holds drawn contents.
        dst->SetState(GSTexture::State::Dirty);
    }

    VkSampler sampler_ = VK_NULL_HANDLE;
};

// Draws nothing; a failure here points at device creation, not at a conversion.
TEST_F(DeviceConvert, CreateBuildsTheLayoutsSetsAndUtilityPipelines) {
    GSDeviceVK* d = dev();
    EXPECT_NE(d->GetUtilityPipelineLayout(), VK_NULL_HANDLE);
    EXPECT_NE(d->GetTFXPipelineLayout(), VK_NULL_HANDLE);
    EXPECT_NE(d->GetTFXDescriptorSet(), VK_NULL_HANDLE);
    EXPECT_NE(VKShaderCache::Get(), nullptr);
    vk_test::expect_every_utility_pipeline(d->GetUtilityPipelines());
    EXPECT_NE(d->GetUtilityPipelines().present_render_pass, VK_NULL_HANDLE);
}

TEST_F(DeviceConvert, ConversionsEqualTheCPUsPixels) {
    struct Case {
        const char* name;
        u32 shader;
        Format target;
        u32 texel_bytes;
        std::function<u32(u32)> expect;
    } cases[] = {
        {"copy", 0, Format::Color, 4, copied},
        {"rgb5a1 to 16 bits", 2, Format::UInt16, 2, to_rgb5a1},
    };
    // Filled row by row, so element i is pixel (i % kW, i / kW), the same order in which the
    // read-back is compared.
    std::vector<u32> source;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) source.push_back(source_pixel(x, y));
    for (const Case& c : cases) {
        std::unique_ptr<GSTextureVK> src(GSTextureVK::Create(GSTexture::Texture, Format::Color, kW, kH, 1));
        std::unique_ptr<GSTextureVK> dst(GSTextureVK::Create(GSTexture::RenderTarget, c.target, kW, kH, 1));
        ASSERT_TRUE(src && dst) << c.name;
        ASSERT_TRUE(src->Update({0, 0, kW, kH}, source.data(), kW * 4)) << c.name;
        // A fatal assertion inside Draw returns from Draw alone; the comparison below still runs
        // and reports the undrawn target.
        Draw(c.shader, src.get(), dst.get());
        // Texels come back one per u32 whatever their size, so a 16-bit target compares directly
        // with the word from to_rgb5a1.
        const std::vector<u32> got = vk_read_back_texels(dst.get(), kW, kH, c.texel_bytes);
        ASSERT_EQ(got.size(), source.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], c.expect(source[i])) << c.name << " at " << i % kW << "," << i / kW;
    }
}

// What a conversion reads: RGBA8 colours, 32-bit depth words as floats, or 16-bit colour-clip channels.
enum class Source { Colour, Depth, DepthStencil, Clip };

// 24 significant bits, so the float of the word is exact.
u32 depth_word(int x, int y) { return source_pixel(x, y) & 0xFFFFFF00u; }
// Scales the word by 2^-32, so 0x80000000 becomes 0.5. The conversion to float rounds words with
// more than 24 significant bits, as full RGBA pixels have.
float depth_of(u32 v) { return std::ldexp(static_cast<float>(v), -32); }
// Puts each colour byte in the low half of a 16-bit channel and a value from 0 to 3 above it.
// Pixel (1, 0) has red 0x25, stored as 0x125. The resolve must drop those upper bits and give back
// the plain byte.
u64 clip_pixel(int x, int y) {
    const u32 p = source_pixel(x, y);
    u64 out = 0;
    for (int c = 0; c < 4; ++c)
        out |= static_cast<u64>(((p >> (8 * c)) & 0xFF) | (static_cast<u32>((x + y + c) & 3) << 8)) << (16 * c);
    return out;
}
// Widened to 64 bits so that float targets share one expected type with the 8-byte colour-clip
// texels.
u64 float_bits(float f) { return std::bit_cast<u32>(f); }

// The target is cleared to this first, so a channel that the write mask leaves out has a known
// value to keep.
constexpr u32 kPriorColour = 0x80808080u;

struct ConvertCase {
    const char* name;
    ShaderConvert shader;
    Source source;
    Format target;
    // Bit 0 is red and bit 3 alpha: 0x5 writes red and blue, 0x7 writes everything but alpha.
    u8 mask;
    u32 tolerance; // per 8-bit channel, or float units in the last place
    // Gives the raw bits expected at a pixel: an integer texel, four 16-bit channels, or the
    // pattern of a float.
    std::function<u64(int, int)> expect;
};

// The default covers the 8-bit colour, 32-bit integer and depth targets of the table, which are
// read as 4 bytes.
u32 bytes_per_texel(Format f) {
    switch (f) {
    case Format::UInt16: return 2;
    case Format::ColorClip: return 8;
    default: return 4;
    }
}

bool close_enough(const ConvertCase& c, u64 got, u64 want) {
    // Depth is compared as floats, with an allowance that scales with the wanted value: for 0.5
    // and a tolerance of 1 it is 2^-24, one step of a float there. A tolerance of 0 demands
    // equality, and a NaN from the GPU fails.
    if (c.target == Format::DepthColor || c.target == Format::DepthStencil) {
        const float g = std::bit_cast<float>(static_cast<u32>(got)), w = std::bit_cast<float>(static_cast<u32>(want));
        return std::fabs(g - w) <= static_cast<float>(c.tolerance) * std::ldexp(std::fabs(w), -23);
    }
    // Integer and colour-clip texels must match exactly, whatever tolerance the case gives.
    if (c.target != Format::Color) return got == want;
    // Channels are compared one by one because a carry would distort a whole-word difference:
    // 0x0100 and 0x00FF are 1 apart as words, but 255 apart in their low channel.
    for (int ch = 0; ch < 4; ++ch) {
        const int g = static_cast<int>((got >> (8 * ch)) & 0xFF), w = static_cast<int>((want >> (8 * ch)) & 0xFF);
        if (std::abs(g - w) > static_cast<int>(c.tolerance)) return false;
    }
    return true;
}

u32 rta_corrected(u32 p) {
    // Maps alpha 0-128 onto 0-255 and clamps above: 64 gives 127.5, rounded to 128, while 128 and
    // 255 both give 255. The GPU may round a half the other way, hence the tolerance of 1 in these
    // cases.
    const u32 a = static_cast<u32>(std::lround(std::min((p >> 24) / 128.0, 1.0) * 255.0));
    return (p & 0xFFFFFFu) | (a << 24);
}
u32 rta_decorrected(u32 p) {
    // Scales the other way, so 255 becomes 128 and 112 becomes 56. Alphas that the correction
    // clamped do not come back.
    const u32 a = static_cast<u32>(std::lround((p >> 24) * 128.0 / 255.0));
    return (p & 0xFFFFFFu) | (a << 24);
}
// Each 5-bit channel moves to the top of its byte with the low three bits zero, so 31 becomes 248
// and not 255. The single alpha bit becomes 0 or 255.
u32 rgb5a1_expanded(u32 v) {
    return (((v & 31) << 3)) | ((((v >> 5) & 31) << 3) << 8) | ((((v >> 10) & 31) << 3) << 16) |
           (((v >> 15) & 1) ? 0xFF000000u : 0u);
}

TEST_F(DeviceConvert, StretchRectsThroughTheDeviceEqualTheCPUsPixels) {
    using SC = ShaderConvert;
    // Shared by the cases whose target must hold the source colour or the depth word unchanged.
    auto p = [](int x, int y) { return source_pixel(x, y); };
    auto d = [](int x, int y) { return depth_word(x, y); };
    // Expectations are worked out on integers, apart from the shaders. With mask 0x5, pixel (1, 0)
    // keeps green and alpha of the clear and must read 0x80E28025. The depth word there is
    // 0xFFE20B00, so its 16-bit conversion must give 0x0B00.
    const ConvertCase cases[] = {
        {"copy", SC::COPY, Source::Colour, Format::Color, 0xF, 0, p},
        {"copy of red and blue", SC::COPY, Source::Colour, Format::Color, 0x5, 0,
         [](int x, int y) { return (source_pixel(x, y) & 0x00FF00FFu) | (kPriorColour & 0xFF00FF00u); }},
        {"rgb5a1 to 16 bits", SC::RGB5A1_TO_16_BITS, Source::Colour, Format::UInt16, 0xF, 0,
         [](int x, int y) { return to_rgb5a1(source_pixel(x, y)); }},
        {"colour clip init", SC::COLCLIP_INIT, Source::Colour, Format::ColorClip, 0xF, 0,
         [](int x, int y) { return clip_pixel(x, y) & 0x00FF00FF00FF00FFull; }},
        {"colour clip resolve", SC::COLCLIP_RESOLVE, Source::Clip, Format::Color, 0xF, 0, p},
        {"rta correction", SC::RTA_CORRECTION, Source::Colour, Format::Color, 0xF, 1,
         [](int x, int y) { return rta_corrected(source_pixel(x, y)); }},
        {"rta decorrection", SC::RTA_DECORRECTION, Source::Colour, Format::Color, 0xF, 1,
         [](int x, int y) { return rta_decorrected(source_pixel(x, y)); }},
        {"transparency filter", SC::TRANSPARENCY_FILTER, Source::Colour, Format::Color, 0xF, 0,
         [](int x, int y) { return source_pixel(x, y) | 0xFF000000u; }},
        {"depth32 to 16 bits", SC::DEPTH32_TO_16_BITS, Source::Depth, Format::UInt16, 0xF, 0,
         [](int x, int y) { return depth_word(x, y) & 0xFFFFu; }},
        {"depth32 to 32 bits", SC::DEPTH32_TO_32_BITS, Source::Depth, Format::UInt32, 0xF, 0, d},
        {"depth32 to rgba8", SC::DEPTH32_TO_RGBA8, Source::Depth, Format::Color, 0xF, 0, d},
        {"depth-stencil to rgba8", SC::DEPTH32_TO_RGBA8, Source::DepthStencil, Format::Color, 0xF, 0, d},
        {"depth32 to rgb8", SC::DEPTH32_TO_RGB8, Source::Depth, Format::Color, 0x7, 0,
         [](int x, int y) { return (depth_word(x, y) & 0xFFFFFFu) | (kPriorColour & 0xFF000000u); }},
        {"depth16 to rgb5a1", SC::DEPTH16_TO_RGB5A1, Source::Depth, Format::Color, 0xF, 0,
         [](int x, int y) { return rgb5a1_expanded(depth_word(x, y) & 0xFFFF); }},
        {"rgba8 to depth32", SC::RGBA8_TO_DEPTH32, Source::Colour, Format::DepthColor, 0xF, 1,
         [](int x, int y) { return float_bits(depth_of(source_pixel(x, y))); }},
        {"rgba8 to depth24", SC::RGBA8_TO_DEPTH24, Source::Colour, Format::DepthColor, 0xF, 0,
         [](int x, int y) { return float_bits(depth_of(source_pixel(x, y) & 0xFFFFFF)); }},
        {"rgba8 to depth24 target", SC::RGBA8_TO_DEPTH24, Source::Colour, Format::DepthStencil, 0xF, 0,
         [](int x, int y) { return float_bits(depth_of(source_pixel(x, y) & 0xFFFFFF)); }},
        {"rgba8 to depth16", SC::RGBA8_TO_DEPTH16, Source::Colour, Format::DepthColor, 0xF, 0,
         [](int x, int y) { return float_bits(depth_of(source_pixel(x, y) & 0xFFFF)); }},
        {"rgb5a1 to depth16", SC::RGB5A1_TO_DEPTH16, Source::Colour, Format::DepthColor, 0xF, 0,
         [](int x, int y) { return float_bits(depth_of(to_rgb5a1(source_pixel(x, y)))); }},
        {"depth32 to depth24", SC::DEPTH32_TO_DEPTH24, Source::Depth, Format::DepthColor, 0xF, 0,
         [](int x, int y) { return float_bits(depth_of(depth_word(x, y) & 0xFFFFFF)); }},
        {"depth32 to depth24 target", SC::DEPTH32_TO_DEPTH24, Source::Depth, Format::DepthStencil, 0xF, 0,
         [](int x, int y) { return float_bits(depth_of(depth_word(x, y) & 0xFFFFFF)); }},
        {"depth copy", SC::DEPTH_COPY, Source::Depth, Format::DepthColor, 0xF, 0,
         [](int x, int y) { return float_bits(depth_of(depth_word(x, y))); }},
        {"depth copy into a depth-stencil target", SC::DEPTH_COPY, Source::Depth, Format::DepthStencil, 0xF, 0,
         [](int x, int y) { return float_bits(depth_of(depth_word(x, y))); }},
        {"yuv write-back as rgb and alpha", SC::YUV, Source::Colour, Format::Color, 0xF, 0, p},
    };

    std::vector<u32> colours, depths;
    std::vector<u64> clips;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            colours.push_back(source_pixel(x, y));
            // Depth is uploaded as the bit pattern of its float, not as the integer word.
            depths.push_back(std::bit_cast<u32>(depth_of(depth_word(x, y))));
            clips.push_back(clip_pixel(x, y));
        }
    // The source rectangle is in normalised coordinates and the destination in pixels; both span
    // the full texture, so texels and pixels pair one to one.
    const GSVector4 all(0.0f, 0.0f, 1.0f, 1.0f), px(0, 0, kW, kH);
    const u32 draws_before = dev()->GetUtilityDrawCount();
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GSTexture> src;
        // Declared outside the switch so that the uploaded depth outlives the recorded copy, which
        // runs no later than the wait at the end of the loop body.
        std::unique_ptr<GSTexture> depth_source;
        switch (c.source) {
        case Source::Colour:
            src.reset(dev()->CreateSurface(GSTexture::Texture, kW, kH, 1, Format::Color));
            ASSERT_TRUE(src && src->Update({0, 0, kW, kH}, colours.data(), kW * 4));
            break;
        case Source::Clip:
            src.reset(dev()->CreateSurface(GSTexture::Texture, kW, kH, 1, Format::ColorClip));
            ASSERT_TRUE(src && src->Update({0, 0, kW, kH}, clips.data(), kW * 8));
            break;
        case Source::Depth:
        case Source::DepthStencil:
            src.reset(dev()->CreateSurface(GSTexture::Texture, kW, kH, 1, Format::DepthColor));
            ASSERT_TRUE(src && src->Update({0, 0, kW, kH}, depths.data(), kW * 4));
            // The depth-stencil source is filled by a draw: the floats are uploaded to a
            // colour-format texture, and a depth-writing copy moves them over. This case therefore
            // also relies on DEPTH_COPY.
            if (c.source == Source::DepthStencil) {
                depth_source = std::move(src);
                src.reset(dev()->CreateSurface(GSTexture::DepthStencilTarget, kW, kH, 1, Format::DepthStencil));
                ASSERT_TRUE(src);
                dev()->StretchRect(depth_source.get(), all, src.get(), px,
                                   ShaderConvertRequest::Make(SC::DEPTH_COPY, 0xF, true), false);
            }
            break;
        }
        const bool depth_target = c.target == Format::DepthStencil;
        std::unique_ptr<GSTexture> dst(dev()->CreateSurface(
            depth_target ? GSTexture::DepthStencilTarget : GSTexture::RenderTarget, kW, kH, 1, c.target));
        ASSERT_TRUE(dst);
        // Depth-stencil targets skip this clear; they are drawn in full, so nothing of their
        // earlier contents is checked.
        if (!depth_target) dev()->ClearRenderTarget(dst.get(), kPriorColour);
        // Depth writing is requested only when the target is depth-stencil and the shader outputs
        // depth. The same shader on a DepthColor target writes its float as colour.
        dev()->StretchRect(src.get(), all, dst.get(), px,
                           ShaderConvertRequest::Make(c.shader, c.mask, depth_target && ShaderWritesDepth(c.shader)),
                           false);
        const std::vector<u64> got = vk_read_back_wide_texels(dst.get(), kW, kH, bytes_per_texel(c.target));
        ASSERT_EQ(got.size(), colours.size());
        for (int i = 0; i < kW * kH; ++i) {
            const u64 want = c.expect(i % kW, i / kW);
            EXPECT_TRUE(close_enough(c, got[static_cast<size_t>(i)], want))
                << "at " << i % kW << "," << i / kW << ": 0x" << std::hex << got[static_cast<size_t>(i)]
                << " for 0x" << want;
        }
        // Submits and waits, so the GPU has finished with this case's textures before they are
        // released.
        dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    }
    // Shows that the cases, plain copies included, went through utility draws. It is a lower bound
    // because the depth-stencil source takes an additional draw.
    EXPECT_GE(dev()->GetUtilityDrawCount() - draws_before, std::size(cases));
}

// The palette loads, index conversions and the box downsample address texels from the fragment position;
// the destination outside the drawn rectangle keeps its clear colour.
TEST_F(DeviceConvert, PaletteIndexAndDownsampleDrawsEqualTheCPUsPixels) {
    constexpr int kS = 64;
    // Four different bytes, so a swapped channel outside the drawn area shows up as well.
    constexpr u32 kOutside = 0x5A3C1E0Fu;
    std::vector<u32> source;
    for (int y = 0; y < kS; ++y)
        for (int x = 0; x < kS; ++x) source.push_back(source_pixel(x, y) ^ static_cast<u32>(y * 0x01030705));
    // Does no bounds check; the callers keep x and y within 0 to 63.
    auto at = [&](int x, int y) { return source[static_cast<size_t>(y * kS + x)]; };
    std::unique_ptr<GSTexture> src(dev()->CreateSurface(GSTexture::Texture, kS, kS, 1, Format::Color));
    ASSERT_TRUE(src && src->Update({0, 0, kS, kS}, source.data(), kS * 4));

    // Entry i of a 256-entry palette sits in a 16 x 16 block with index bits 3 and 4 swapped.
    auto clut8 = [](int i) { return GSVector2i{(i & 7) | ((i & 0x10) >> 1), ((i >> 5) << 1) | ((i >> 3) & 1)}; };
    // A 16-entry palette is two rows of eight in plain order, so entry 10 sits at (2, 1).
    auto clut4 = [](int i) { return GSVector2i{i & 7, (i >> 3) & 1}; };
    // Repeats the byte in all four channels: 0x25 becomes 0x25252525, as a four-channel index
    // target must hold it.
    auto index = [](u32 byte) { return byte * 0x01010101u; };
    // The middle texels of the box (one for an odd factor, two by two for an even one) count weight times.
    auto box = [&](int x, int y, int factor, GSVector2i lo, double weight = 1.0) {
        // A factor of 3 gives the single middle index 1, and a factor of 4 gives 1 and 2. For a
        // factor of 2 every texel counts as middle, so a weight would change nothing.
        const int mid_lo = (factor - 1) / 2, mid_hi = factor / 2;
        u32 out = 0;
        for (int c = 0; c < 32; c += 8) {
            double sum = 0, total = 0;
            for (int j = 0; j < factor * factor; ++j) {
                const int bx = j % factor, by = j / factor;
                const bool mid = bx >= mid_lo && bx <= mid_hi && by >= mid_lo && by <= mid_hi;
                // Coordinates below lo repeat the first permitted texel. With factor 3, lo.x = 10
                // and x = 3, columns 9, 10 and 11 are read as 10, 10 and 11, so texel 10 counts
                // twice.
                const int sx = std::clamp(std::max(x * factor + bx, lo.x), 0, kS - 1);
                const int sy = std::clamp(std::max(y * factor + by, lo.y), 0, kS - 1);
                // Dividing by the summed weights keeps the brightness: with weight 2 the total is
                // 10 for a 3x3 box and 20 for a 4x4 one.
                sum += (mid ? weight : 1.0) * ((at(sx, sy) >> c) & 0xFF);
                total += mid ? weight : 1.0;
            }
            out |= static_cast<u32>(std::lround(sum / total)) << c;
        }
        return out;
    };
    // The stronger native-scaling modes ask for the weighted box.
    const u8 native_scaling = GSConfig.UserHacks_native_scaling;
    // The mode is global configuration, so it is put back after the draw; otherwise the following
    // cases would run with it.
    auto with_native_scaling = [&](u8 mode, const std::function<void()>& draw) {
        GSConfig.UserHacks_native_scaling = mode;
        draw();
        GSConfig.UserHacks_native_scaling = native_scaling;
    };

    struct Case {
        const char* name;
        int w, h;
        GSVector4i drawn; // the rest keeps the clear colour
        u32 tolerance;
        std::function<void(GSTexture*)> draw;
        // Called for pixels inside the drawn rectangle alone, so it need not handle coordinates
        // beyond it.
        std::function<u32(int, int)> expect;
        Format format = Format::Color; // an index texture keeps the red byte alone
    } cases[] = {
        {"256-entry palette", 512, 2, {0, 0, 256, 1}, 0,
         [&](GSTexture* d) { dev()->UpdateCLUTTexture(src.get(), 1.0f, 0, 0, d, 0, 256); },
         [&](int i, int) { return at(clut8(i).x, clut8(i).y); }},
        {"256-entry palette at an offset of an upscaled source", 256, 1, {0, 0, 256, 1}, 0,
         [&](GSTexture* d) { dev()->UpdateCLUTTexture(src.get(), 2.0f, 8, 4, d, 0, 256); },
         [&](int i, int) { return at(2 * (clut8(i).x + 8), 2 * (clut8(i).y + 4)); }},
        {"16-entry palette at an offset", 32, 1, {0, 0, 16, 1}, 0,
         [&](GSTexture* d) { dev()->UpdateCLUTTexture(src.get(), 1.0f, 40, 2, d, 0, 16); },
         [&](int i, int) { return at(40 + clut4(i).x, 2 + clut4(i).y); }},
        {"16-entry palette from its second half", 16, 1, {0, 0, 16, 1}, 0,
         [&](GSTexture* d) { dev()->UpdateCLUTTexture(src.get(), 1.0f, 0, 6, d, 8, 16); },
         [&](int i, int) { return at(clut4(i + 8).x, 6 + clut4(i + 8).y); }},
        {"32-bit colour to indices", 32, 32, {0, 0, 32, 32}, 0,
         [&](GSTexture* d) { dev()->ConvertToIndexedTexture(src.get(), 1.0f, 0, 0, 1, 0x00, d, 1, 0x13); },
         [&](int x, int y) { return index(at(x, y) & 0xFF); }},
        {"24-bit colour to indices of an upscaled source", 32, 32, {0, 0, 32, 32}, 0,
         [&](GSTexture* d) { dev()->ConvertToIndexedTexture(src.get(), 2.0f, 0, 0, 1, 0x01, d, 1, 0x13); },
         [&](int x, int y) { return index(at(2 * x, 2 * y) & 0xFF); }},
        {"16-bit colour to indices", 32, 32, {0, 0, 32, 32}, 0,
         [&](GSTexture* d) { dev()->ConvertToIndexedTexture(src.get(), 1.0f, 0, 0, 1, 0x02, d, 1, 0x13); },
         [&](int x, int y) { return index(to_rgb5a1(at(x, y)) & 0xFF); }},
        {"16-bit signed-layout colour to indices", 32, 32, {0, 0, 32, 32}, 0,
         [&](GSTexture* d) { dev()->ConvertToIndexedTexture(src.get(), 1.0f, 0, 0, 1, 0x0A, d, 1, 0x13); },
         [&](int x, int y) { return index(to_rgb5a1(at(x, y)) & 0xFF); }},
        {"32-bit colour to a one-channel index texture", 32, 32, {0, 0, 32, 32}, 0,
         [&](GSTexture* d) { dev()->ConvertToIndexedTexture(src.get(), 1.0f, 0, 0, 1, 0x00, d, 1, 0x13); },
         [&](int x, int y) { return at(x, y) & 0xFF; }, Format::UNorm8},
        {"16-bit colour to a one-channel index texture", 32, 32, {0, 0, 32, 32}, 0,
         [&](GSTexture* d) { dev()->ConvertToIndexedTexture(src.get(), 1.0f, 0, 0, 1, 0x02, d, 1, 0x13); },
         [&](int x, int y) { return to_rgb5a1(at(x, y)) & 0xFF; }, Format::UNorm8},
        {"2x2 box downsample", 32, 32, {0, 0, 32, 32}, 1,
         [&](GSTexture* d) { dev()->FilteredDownsampleTexture(src.get(), d, 2, GSVector2i{0, 0}, GSVector4(0, 0, 32, 32)); },
         [&](int x, int y) { return box(x, y, 2, {0, 0}); }},
        {"3x3 box downsample of a part, clamped below", 24, 24, {2, 1, 20, 18}, 1,
         [&](GSTexture* d) { dev()->FilteredDownsampleTexture(src.get(), d, 3, GSVector2i{10, 7}, GSVector4(2, 1, 20, 18)); },
         [&](int x, int y) { return box(x, y, 3, {10, 7}); }},
        {"3x3 box downsample with its middle weighted twice", 21, 21, {0, 0, 21, 21}, 1,
         [&](GSTexture* d) {
             with_native_scaling(3, [&] { dev()->FilteredDownsampleTexture(src.get(), d, 3, GSVector2i{0, 0}, GSVector4(0, 0, 21, 21)); });
         },
         [&](int x, int y) { return box(x, y, 3, {0, 0}, 2.0); }},
        {"4x4 box downsample with its middle two by two weighted twice", 16, 16, {0, 0, 16, 16}, 1,
         [&](GSTexture* d) {
             with_native_scaling(4, [&] { dev()->FilteredDownsampleTexture(src.get(), d, 4, GSVector2i{0, 0}, GSVector4(0, 0, 16, 16)); });
         },
         [&](int x, int y) { return box(x, y, 4, {0, 0}, 2.0); }},
        {"4x4 box downsample unweighted below the stronger modes", 16, 16, {0, 0, 16, 16}, 1,
         [&](GSTexture* d) {
             // The same factor as the case before but in mode 2, so a weighting that ignored the
             // mode would be caught.
             with_native_scaling(2, [&] { dev()->FilteredDownsampleTexture(src.get(), d, 4, GSVector2i{0, 0}, GSVector4(0, 0, 16, 16)); });
         },
         [&](int x, int y) { return box(x, y, 4, {0, 0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GSTexture> dst(dev()->CreateSurface(GSTexture::RenderTarget, c.w, c.h, 1, c.format));
        ASSERT_TRUE(dst);
        dev()->ClearRenderTarget(dst.get(), kOutside);
        // Read after the clear, so the count below covers the operation itself and requires it to
        // take exactly one draw.
        const u32 draws_before = dev()->GetUtilityDrawCount();
        c.draw(dst.get());
        EXPECT_EQ(dev()->GetUtilityDrawCount() - draws_before, 1u);
        const bool one_byte = c.format == Format::UNorm8;
        // A one-channel target returns a single byte per texel, so the expected word is cut down
        // to red before comparing.
        const u32 kept = one_byte ? 0xFFu : 0xFFFFFFFFu;
        const std::vector<u64> got = vk_read_back_wide_texels(dst.get(), c.w, c.h, one_byte ? 1 : 4);
        ASSERT_EQ(got.size(), static_cast<size_t>(c.w * c.h));
        // Stops after eight wrong pixels, and the break below counts a pixel once, so a broken
        // shader does not flood the log.
        int wrong = 0;
        for (int i = 0; i < c.w * c.h && wrong < 8; ++i) {
            const int x = i % c.w, y = i / c.w;
            // Right and bottom are exclusive: a rectangle ending at 256 leaves pixel 256 with the
            // clear colour.
            const bool inside = x >= c.drawn.left && x < c.drawn.right && y >= c.drawn.top && y < c.drawn.bottom;
            const u32 want = (inside ? c.expect(x, y) : kOutside) & kept;
            const u32 g = static_cast<u32>(got[static_cast<size_t>(i)]);
            // The tolerance covers rounding in the box averages and applies inside the rectangle;
            // outside it the clear colour must be exact.
            for (int ch = 0; ch < 32; ch += 8)
                if (std::abs(static_cast<int>((g >> ch) & 0xFF) - static_cast<int>((want >> ch) & 0xFF)) >
                    static_cast<int>(inside ? c.tolerance : 0)) {
                    ADD_FAILURE() << "at " << x << "," << y << std::hex << ": 0x" << g << " for 0x" << want;
                    ++wrong;
                    break;
                }
        }
        dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    }
}

} // namespace

TEST_F(DeviceConvert, ShaderInvocationsAndGpuTimeAreCountedOnceTheirFrameCompletes) {
    if (!dev()->SetGPUStatsEnabled(true)) GTEST_SKIP() << "the GPU has no pipeline statistics queries";
    // Timing is optional: without it the test still checks the invocation counts and skips the
    // time.
    const bool timing = dev()->SetGPUTimingEnabled(true);
    std::unique_ptr<GSTextureVK> src(GSTextureVK::Create(GSTexture::Texture, Format::Color, kW, kH, 1));
    std::unique_ptr<GSTextureVK> dst(GSTextureVK::Create(GSTexture::RenderTarget, Format::Color, kW, kH, 1));
    ASSERT_TRUE(src && dst);
    // Counting starts with the next recording.
    dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    // Throws away whatever earlier submissions counted, so the figures below start from this
    // test's draw.
    dev()->GetAndResetGPUStats();
    dev()->GetAndResetAccumulatedGPUTime();

    // The source is never filled, because only invocations and time matter here, not pixels.
    Draw(0, src.get(), dst.get());
    // Read before submitting, while it still belongs to the recording that holds the draw.
    const u64 counter = dev()->GetCurrentFenceCounter();
    dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Spin);
    EXPECT_GE(dev()->GetCompletedFenceCounter(), counter) << "a spinning wait returns with the frame completed";
    // A frame's statistics are read when its slot records again, three submissions on. The performance
    // metrics read them through the device layer, as every device answers them.
    for (u32 i = 0; i < GSDeviceVK::kNumCommandBuffers; ++i) dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    GSDevice& layer = *dev();
    const std::array<u64, 2> stats = layer.GetAndResetGPUStats();
    // Lower bounds, since a driver may run a shader more often than the vertices or pixels
    // strictly need. The target has 8 x 4 = 32 pixels.
    EXPECT_GE(stats[0], 4u) << "vertex-shader invocations of one quad";
    EXPECT_GE(stats[1], u64(kW * kH)) << "fragment-shader invocations cover the target";
    EXPECT_EQ(layer.GetAndResetGPUStats(), (std::array<u64, 2>{0, 0})) << "reading resets";
    if (timing) {
        EXPECT_GT(layer.GetAndResetAccumulatedGPUTime(), 0.0f);
        EXPECT_EQ(layer.GetAndResetAccumulatedGPUTime(), 0.0f);
    }
    dev()->SetGPUStatsEnabled(false);
    dev()->SetGPUTimingEnabled(false);
}
