// The overlay pass over a recording context, fed with real Dear ImGui draw data: vertices on 20-byte
// vertices ending on 32-byte boundaries, one draw per command with a visible clip rectangle (every command
// counted), the projection uploaded only when the window changes, the vertex stream given back.
#include "GS/Renderers/DX11/D3D11ImGuiPass.h"

#include "tests/GS/Renderers/DX11/d3d11_recording_context.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace d3d11_test;

// Turns ImGui's draw data into the lists the pass takes. Vertices and indices are not copied: the
// pointers lead into ImGui's own buffers, so a result must be drawn before the next NewFrame.
std::vector<ImGuiList> lists_of(const ImDrawData* dd) {
    std::vector<ImGuiList> out;
    for (int n = 0; n < dd->CmdListsCount; ++n) {
        const ImDrawList* l = dd->CmdLists[n];
        ImGuiList list;
        list.vertices = l->VtxBuffer.Data;
        list.vertex_count = u32(l->VtxBuffer.Size);
        list.indices = l->IdxBuffer.Data;
        list.index_count = u32(l->IdxBuffer.Size);
        // Index and vertex offsets stay relative to their own list. The texture id casts back to a
        // view because SetUp stored the font's view pointer as the id.
        for (const ImDrawCmd& c : l->CmdBuffer)
            list.commands.push_back({{c.ClipRect.x, c.ClipRect.y, c.ClipRect.z, c.ClipRect.w},
                                     static_cast<ShaderResourceView*>(c.TextureId), c.ElemCount, c.IdxOffset,
                                     c.VtxOffset});
        out.push_back(std::move(list));
    }
    return out;
}

// Member order matters: the cache is built from the context and the pass from both, so the context
// has to come first.
struct ImGuiPassTest : ::testing::Test {
    RecordingContext ctx;
    StateCache cache{ctx};
    ImGuiPass pass{ctx, cache};
    ImGuiObjects objects;
    ImGuiContext* imgui = nullptr;
    ShaderResourceView* font = nullptr;

    void SetUp() override {
        // The lists hand over ImDrawVert memory as it is, so its size has to equal the stride the
        // pass binds.
        static_assert(sizeof(ImDrawVert) == kImGuiVertexSize);
        StreamBuffers s;
        s.vertex = ctx.buffer("vb", kVertexStreamSize);
        // The index stream size counts 16-bit indices, hence two bytes for each.
        s.index = ctx.buffer("ib", size_t(kIndexStreamSize) * 2);
        s.push_constants = ctx.buffer("push", kPushConstantBufferSize);
        cache.SetStreams(s);
        objects = {ctx.names.make<InputLayout>("il"),        ctx.names.make<VertexShader>("vs"),
                   ctx.names.make<PixelShader>("ps"),        ctx.names.make<BlendState>("bs"),
                   ctx.names.make<DepthStencilState>("dss"), ctx.names.make<SamplerState>("linear"),
                   ctx.buffer("proj", 64)};
        font = ctx.names.make<ShaderResourceView>("font");
        imgui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        unsigned char* px;
        int w, h;
        // Asking for the pixels builds the font atlas, which has to exist before NewFrame. The
        // pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        io.Fonts->SetTexID(font);
        // Without a settings file no window state carries over from one run to another.
        io.IniFilename = nullptr;
    }
    void TearDown() override { ImGui::DestroyContext(imgui); }

    // A frame with a window of text, a filled rectangle and one drawn under a clip of no width.
    std::vector<ImGuiList> frame(float w, float h) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(w, h);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("osd", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted("Saved state to slot 1.");
        ImGui::End();
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        fg->AddRectFilled(ImVec2(100, 100), ImVec2(200, 150), IM_COL32(33, 33, 33, 200));
        // The clip runs from x 300 to x 300. ImGui still emits a command for the rectangle under
        // it, which gives the tests a command that counts but must not draw.
        fg->PushClipRect(ImVec2(300, 300), ImVec2(300, 400));
        fg->AddRectFilled(ImVec2(250, 300), ImVec2(350, 400), IM_COL32(255, 0, 0, 255));
        fg->PopClipRect();
        ImGui::Render();
        return lists_of(ImGui::GetDrawData());
    }
};

TEST_F(ImGuiPassTest, EachVisibleCommandDrawsOnceAndEveryCommandCounts) {
    const std::vector<ImGuiList> lists = frame(1280, 720);
    size_t commands = 0, visible = 0;
    for (const ImGuiList& l : lists)
        for (const ImGuiCommand& c : l.commands) {
            ++commands;
            visible += ImGuiClipVisible(c.clip);
        }
    ASSERT_GT(commands, visible); // the clip of no width is there
    // Position 7 is a multiple of neither 20 nor 32, so both the start and the end of the written
    // range have to be rounded.
    cache.SetVertexStreamPosition(7);
    pass.Draw(objects, lists, 1280, 720);
    EXPECT_EQ(ctx.count("DrawIndexed"), visible);
    // The counter takes in the clipped command too, so it exceeds the number of DrawIndexed calls.
    EXPECT_EQ(cache.DrawCalls(), commands);
    EXPECT_EQ(ctx.calls.front(), "UpdateSubresource proj");
    EXPECT_EQ(ctx.calls[1], "IASetVertexBuffers vb 20");
    EXPECT_EQ(ctx.calls.back(), "IASetVertexBuffers - 0"); // the mirror held no vertex stream
    EXPECT_EQ(cache.VertexStreamPosition() % 32, 0u);
    // The first list starts at the first whole vertex after position 7: vertex 1.
    bool first = true;
    for (const std::string& c : ctx.calls)
        if (c.rfind("DrawIndexed", 0) == 0 && first) {
            first = false;
            // The last field is the base vertex: byte 20 divided by the 20-byte stride is 1, and
            // the first command adds no offset of its own.
            EXPECT_EQ(c.substr(c.rfind(' ')), " 1");
        }
    const auto& proj = ctx.buffer_bytes[objects.constants];
    float m[16];
    std::memcpy(m, proj.data(), 64);
    // The 1280 pixels of width map to the 2 units of clip space from -1 to 1. The y scale is
    // negative because ImGui's y grows downwards and clip space's upwards.
    EXPECT_FLOAT_EQ(m[0], 2.0f / 1280.0f);
    EXPECT_FLOAT_EQ(m[5], -2.0f / 720.0f);

    // The same window: no new projection.
    ctx.calls.clear();
    // The frame is built anew in the argument, since the NewFrame inside it ends the life of the
    // earlier lists.
    pass.Draw(objects, frame(1280, 720), 1280, 720);
    EXPECT_EQ(ctx.count("UpdateSubresource proj"), 0u);
    ctx.calls.clear();
    pass.Draw(objects, frame(640, 480), 640, 480);
    EXPECT_EQ(ctx.count("UpdateSubresource proj"), 1u);
}

TEST_F(ImGuiPassTest, AListPastTheStreamsEndStartsItAgainAndAFailedMapSkipsTheList) {
    const std::vector<ImGuiList> lists = frame(1280, 720);
    // The 40 bytes left hold two vertices at most, fewer than the first list needs. The stream
    // starts again with a discard, and the later lists follow in the same pass without another
    // one.
    cache.SetVertexStreamPosition(kVertexStreamSize - 40);
    pass.Draw(objects, lists, 1280, 720);
    EXPECT_EQ(ctx.count("Map vb discard"), 1u);
    EXPECT_LE(cache.VertexStreamPosition(), kVertexStreamSize);
    ctx.calls.clear();
    ctx.fail_maps = true;
    // The same lists can be drawn again because no new frame was begun in between.
    pass.Draw(objects, lists, 1280, 720);
    EXPECT_EQ(ctx.count("DrawIndexed"), 0u);
    // Even with every list skipped, the pass must end by giving the vertex stream back. Comparing
    // rfind at position 0 with 0 tests for the prefix.
    EXPECT_EQ(ctx.calls.back().rfind("IASetVertexBuffers", 0), 0u);
}

} // namespace
