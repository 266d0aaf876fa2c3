// Software cursors: slots past the last never answer, an image loaded from a file becomes a texture of its
// size with the scaled half extent, a bad file keeps the old texture, slot 0 follows pointer 0 and the others
// their own position over everything, and the overlay gives the textures back before it shuts down.
#include "core/ImGui/SoftwareCursors.h"
#include "core/ImGui/ImGuiInputRouting.h"
#include "core/Input/InputUIRouting.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Console.h"
#include "core/Input/InputPolling.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ImGuiManager;

std::vector<std::string> g_log;
void capture_log(LogLevel, LogColour, std::string_view message) { g_log.emplace_back(message); }
bool logged(const std::string& text) {
    for (const std::string& l : g_log)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class Cursors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(overlay.ok());
        g_log.clear();
        SetHostLogCallback(LogLevel::Dev, capture_log);
        arrow = dir.file("arrow.png");
        ASSERT_TRUE(run("convert -size 7x5 xc:'#00ff00' PNG32:" + arrow));
    }
    void TearDown() override {
        ReleaseSoftwareCursors();
        SetHostLogCallback(LogLevel::None, nullptr);
    }

    // The corners of every image quad drawn with this texture on the foreground list, with its colour.
    struct Quad {
        ImVec2 min, max;
        u32 colour;
    };
    static std::vector<Quad> quads_of(void* texture) {
        std::vector<Quad> out;
        const ImDrawList* dl = ImGui::GetForegroundDrawList();
        for (const ImDrawCmd& cmd : dl->CmdBuffer) {
            if (cmd.TextureId != texture) continue;
            for (unsigned i = 0; i + 6 <= cmd.ElemCount; i += 6) {
                const ImDrawVert& a = dl->VtxBuffer[dl->IdxBuffer[cmd.IdxOffset + i]];
                const ImDrawVert& c = dl->VtxBuffer[dl->IdxBuffer[cmd.IdxOffset + i + 2]];
                out.push_back({a.pos, c.pos, a.col});
            }
        }
        return out;
    }

    imgui_test::OverlayContext overlay;
    qor_test::TempDir dir{"qor-software-cursors"};
    std::string arrow;
};

TEST_F(Cursors, SlotsAnswerOnlyOnceTheyHaveAnImage) {
    // Asked the way the input manager asks, through the overlay's router.
    InstallInputRouting([](std::function<void()>) {}, [](std::string_view) { return std::optional<u32>{}; });
    for (u32 slot : {0u, 4u, 5u, 7u}) EXPECT_FALSE(HasSoftwareCursor(slot)) << slot;
    SetSoftwareCursor(7, arrow);
    EXPECT_FALSE(HasSoftwareCursor(7));
    SetSoftwareCursor(4, arrow);
    EXPECT_TRUE(HasSoftwareCursor(4));
    RemoveInputRouting();
    EXPECT_FALSE(HasSoftwareCursor(4));
    // Without a texture made on the GS thread nothing is drawn yet.
    EXPECT_EQ(GetSoftwareCursorHalfExtent(4), std::pair(0.0f, 0.0f));
}

TEST_F(Cursors, TheTextureTakesTheImageAndTheScaledHalfExtent) {
    SetSoftwareCursor(1, arrow, 0xFF00FFFFu, 1.5f);
    UpdateSoftwareCursorTexture(1);
    const float g = GetGlobalScale() * 1.5f;
    EXPECT_EQ(GetSoftwareCursorHalfExtent(1), std::pair(std::ceil(g * 7.0f) * 0.5f, std::ceil(g * 5.0f) * 0.5f));

    // A file that does not load is logged and leaves the old texture in place.
    SetSoftwareCursor(1, dir.file("missing.png"), 0xFF00FFFFu, 1.5f);
    UpdateSoftwareCursorTexture(1);
    EXPECT_TRUE(logged("Failed to load software cursor 1 image '" + dir.file("missing.png") + "'"));
    EXPECT_NE(GetSoftwareCursorHalfExtent(1).first, 0.0f);

    // An empty path gives the texture back.
    SetSoftwareCursor(1, "");
    UpdateSoftwareCursorTexture(1);
    EXPECT_FALSE(SoftwareCursorHasImage(1));
    EXPECT_EQ(GetSoftwareCursorHalfExtent(1), std::pair(0.0f, 0.0f));
}

TEST_F(Cursors, SlotZeroFollowsThePointerAndTheOthersTheirPosition) {
    SetSoftwareCursor(0, arrow, 0xFFFFFFFFu, 2.0f);
    SetSoftwareCursor(3, arrow, 0x80FF0000u, 1.0f);
    SetSoftwareCursorPosition(3, 300.0f, 200.0f);
    UpdateSoftwareCursorTexture(0);
    UpdateSoftwareCursorTexture(3);
    InputManager::SetPointerPosition(0, 100.0f, 50.0f);

    DrawSoftwareCursors();
    const auto [h0x, h0y] = GetSoftwareCursorHalfExtent(0);
    const auto [h3x, h3y] = GetSoftwareCursorHalfExtent(3);
    EXPECT_GT(h0x, h3x);

    // The textures' draw ids are what the device resolves; find each slot's quad by its colour.
    bool seen0 = false, seen3 = false;
    for (const ImDrawCmd& cmd : ImGui::GetForegroundDrawList()->CmdBuffer) {
        if (cmd.TextureId == ImGui::GetIO().Fonts->TexID) continue;
        for (const Quad& q : quads_of(cmd.TextureId)) {
            if (q.colour == 0xFFFFFFFFu && q.min.x == 100.0f - h0x && q.min.y == 50.0f - h0y &&
                q.max.x == 100.0f + h0x && q.max.y == 50.0f + h0y)
                seen0 = true;
            if (q.colour == 0x80FF0000u && q.min.x == 300.0f - h3x && q.min.y == 200.0f - h3y &&
                q.max.x == 300.0f + h3x && q.max.y == 200.0f + h3y)
                seen3 = true;
        }
    }
    EXPECT_TRUE(seen0);
    EXPECT_TRUE(seen3);
    InputManager::SetPointerPosition(0, 0.0f, 0.0f);
}

TEST_F(Cursors, TheOverlayRunsItsShutdownHookBeforeTheDeviceTakesTexturesBack) {
    static int calls;
    calls = 0;
    OverlayHooks hooks;
    hooks.before_shutdown = [] {
        ++calls;
        ReleaseSoftwareCursors();
    };
    SetOverlayHooks(hooks);
    SetSoftwareCursor(2, arrow);
    UpdateSoftwareCursorTexture(2);
    ImGuiManager::Shutdown(false);
    SetOverlayHooks({});
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(SoftwareCursorHasImage(2));
    ASSERT_TRUE(ImGuiManager::Initialize());
}

} // namespace
