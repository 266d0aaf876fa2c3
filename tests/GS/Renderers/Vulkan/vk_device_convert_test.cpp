// The device as Create leaves it: its utility pipelines draw, and a conversion's pixels equal the CPU's.

#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "GS/Renderers/Vulkan/VKUtilityShaders.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Format = GSTexture::Format;
constexpr int kW = 8, kH = 4;

// Bytes that cover every bit of each channel, alpha on both sides of 128.
u32 source_pixel(int x, int y) {
    const u32 r = static_cast<u32>(x * 37 + y * 5) & 0xFF, g = static_cast<u32>(x * 11 + y * 71) & 0xFF;
    const u32 b = static_cast<u32>(255 - x * 29 - y * 3) & 0xFF, a = (x + y) % 2 ? 0xFF : static_cast<u32>(x * 16);
    return r | (g << 8) | (b << 16) | (a << 24);
}

u32 copied(u32 c) { return c; }

// 8-bit RGBA to a 5:5:5:1 word: the top bits of each channel.
u32 to_rgb5a1(u32 c) {
    return ((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10) | ((c >> 31) << 15);
}

class DeviceConvert : public VulkanDeviceTest {
protected:
    void TearDown() override {
        if (sampler_) vkDestroySampler(dev()->GetDevice(), sampler_, nullptr);
        VulkanDeviceTest::TearDown();
    }

    VkSampler PointSampler() {
        if (sampler_) return sampler_;
        auto ci = MakeVkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        ci.magFilter = ci.minFilter = VK_FILTER_NEAREST;
        ci.addressModeU = ci.addressModeV = ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        ci.maxLod = 0.25f;
        EXPECT_EQ(vkCreateSampler(dev()->GetDevice(), &ci, nullptr, &sampler_), VK_SUCCESS);
        return sampler_;
    }

    // One full-target quad through the convert pipeline of that shader.
    void Draw(u32 shader, GSTextureVK* src, GSTextureVK* dst) {
        const int index = ConvertPipelineIndex(MakeConvertRequest(shader));
        ASSERT_GE(index, 0);
        const VKUtilityPipelines& p = dev()->GetUtilityPipelines();
        const float quad[4][8] = {{-1, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {-1, -1, 0, 1, 0, 1}, {1, -1, 0, 1, 1, 1}};
        VKStreamBuffer& vb = dev()->GetVertexStreamBuffer();
        ASSERT_TRUE(vb.ReserveMemory(sizeof quad, 32));
        const VkDeviceSize vb_offset = vb.GetCurrentOffset();
        std::memcpy(vb.GetCurrentHostPointer(), quad, sizeof quad);
        vb.Commit(sizeof quad);

        src->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        dst->TransitionLayout(GSTextureVK::Layout::ColorAttachment);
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
        vkCmdPushDescriptorSetKHR(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, dev()->GetUtilityPipelineLayout(), 0, 1,
                                  &write);
        const VkBuffer buffer = vb.GetBuffer();
        vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &vb_offset);
        vkCmdDraw(cmd, 4, 1, 0, 0);
        dev()->EndRenderPass();
        dst->SetState(GSTexture::State::Dirty);
    }

    VkSampler sampler_ = VK_NULL_HANDLE;
};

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
    std::vector<u32> source;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) source.push_back(source_pixel(x, y));
    for (const Case& c : cases) {
        std::unique_ptr<GSTextureVK> src(GSTextureVK::Create(GSTexture::Texture, Format::Color, kW, kH, 1));
        std::unique_ptr<GSTextureVK> dst(GSTextureVK::Create(GSTexture::RenderTarget, c.target, kW, kH, 1));
        ASSERT_TRUE(src && dst) << c.name;
        ASSERT_TRUE(src->Update({0, 0, kW, kH}, source.data(), kW * 4)) << c.name;
        Draw(c.shader, src.get(), dst.get());
        const std::vector<u32> got = vk_read_back_texels(dst.get(), kW, kH, c.texel_bytes);
        ASSERT_EQ(got.size(), source.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], c.expect(source[i])) << c.name << " at " << i % kW << "," << i / kW;
    }
}

} // namespace
