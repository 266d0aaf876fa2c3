// The overlay's fonts: the text font with the prompt and icon fonts merged in, the fixed-width font and the
// OSD font, packed into one atlas whose pixels go to the device as a texture record.
#include "GS/ImGuiManager/ImGuiManagerState.h"

#include "GS/GSState/GSConfig.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/StringUtil.h"

#include <imgui.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <memory>

namespace ImGuiManager {
namespace {

constexpr float kFontSize = 15.0f;
constexpr float kFontFactor = 1.25f;
// Used as both the least and the greatest advance, so that every merged icon takes the same width.
constexpr float kIconAdvance = 18.0f;

// Code points the icon fonts keep for themselves (inclusive pairs, ending 0, 0).
constexpr u32 kDefaultTextExclusions[] = {
    0x2198, 0x21A7, 0x21B0, 0x21B3, 0x21BA, 0x21C3, 0x21CE, 0x21D4, 0x21DC, 0x21E8, 0x21F3, 0x21F3,
    0x21F7, 0x2202, 0x2206, 0x2208, 0x221A, 0x221A, 0x227A, 0x227F, 0x2284, 0x2284, 0x22BF, 0x22C8,
    0x2349, 0x2349, 0x235A, 0x2367, 0x237A, 0x237F, 0x23B2, 0x23B5, 0x23CC, 0x23CC, 0x23F4, 0x23F7,
    0x2427, 0x2452, 0x2460, 0x246B, 0x248F, 0x248F, 0x24F5, 0x24FF, 0x2605, 0x2605, 0x2699, 0x2699,
    0x278A, 0x278E, 0x27F6, 0x27F6, 0xFF21, 0xFF3A, 0, 0};

// The blocks a base face supplies (this Dear ImGui keeps 16-bit code points and packs every glyph of a range
// into the atlas, so the faces bring the scripts the system's texts use rather than their whole files).
constexpr u32 kTextBlocks[] = {0x0020, 0x052F, 0x1E00, 0x1FFF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x218F};
// The prompt font fills the symbol blocks the text face lacks; the icon font the private-use area.
constexpr u32 kPromptBlocks[] = {0x2190, 0x2BFF, 0xFF00, 0xFFEF};
constexpr u32 kIconBlocks[] = {0xE000, 0xF8FF};

// Glyph ranges for Dear ImGui: the blocks less the exclusion pairs; kept until the atlas is rebuilt.
struct Ranges {
    // Pairs of inclusive bounds ended by a single 0. The atlas keeps a pointer to this storage
    // until it is built, so it must not be reallocated in between.
    std::vector<ImWchar> values;

    void emit(u32 lo, u32 hi) {
        values.push_back(static_cast<ImWchar>(lo));
        values.push_back(static_cast<ImWchar>(hi));
    }

    // Walks each block with cur as the first code point not yet decided, emitting the gaps between
    // exclusions. The block 0x2100 to 0x218F with 0x2122 excluded gives 0x2100 to 0x2121 and
    // 0x2123 to 0x218F.
    void build(const u32* blocks, size_t block_count, std::vector<std::pair<u32, u32>> exclusions) {
        // The early break and the forward-only cur both rely on exclusions in ascending order.
        std::sort(exclusions.begin(), exclusions.end());
        values.clear();
        for (size_t b = 0; b + 1 < block_count; b += 2) {
            u32 cur = blocks[b];
            // Keeps the bound within 16 bits, which emit would otherwise cut off silently.
            const u32 hi = std::min<u32>(blocks[b + 1], 0xFFFF);
            for (const auto& [xlo, xhi] : exclusions) {
                // Skips pairs that lie below the block or inside an exclusion already passed.
                if (xhi < cur) continue;
                if (xlo > hi) break;
                if (xlo > cur) emit(cur, xlo - 1);
                cur = std::max(cur, xhi + 1);
            }
            // Nothing is left to emit when an exclusion reached the end of the block.
            if (cur <= hi) emit(cur, hi);
        }
        values.push_back(0);
    }
};

// Stops at a 0, 0 pair or at the count, whichever comes first; an odd last value is ignored.
std::vector<std::pair<u32, u32>> pairs_of(const u32* list, size_t count) {
    std::vector<std::pair<u32, u32>> out;
    for (size_t i = 0; i + 1 < count; i += 2) {
        if (list[i] == 0 && list[i + 1] == 0) break;
        out.emplace_back(list[i], list[i + 1]);
    }
    return out;
}

struct FontRanges {
    std::vector<Ranges> text; // one per text source
    Ranges fixed, prompt, icon;
};

// Static, because the atlas reads the ranges by pointer after AddImGuiFonts has handed them over.
FontRanges& font_ranges() {
    static FontRanges r;
    return r;
}

class FreeTypeLibrary {
public:
    ~FreeTypeLibrary() {
        if (m_lib) FT_Done_FreeType(m_lib);
    }
    FT_Library get() {
        // A failed start leaves the handle null, so the next call tries again.
        if (!m_lib && FT_Init_FreeType(&m_lib) != 0) m_lib = nullptr;
        return m_lib;
    }

private:
    FT_Library m_lib = nullptr;
};

FT_Library freetype() {
    static FreeTypeLibrary lib;
    return lib.get();
}

struct FaceCloser {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// FreeType reads from the caller's bytes without copying them, so they must outlive the face. Any
// failure gives an empty Face.
Face open_face(const void* data, size_t size, FT_Long index) {
    FT_Library lib = freetype();
    FT_Face f = nullptr;
    if (!lib || !data || size == 0 ||
        FT_New_Memory_Face(lib, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), index, &f) != 0)
        return Face();
    return Face(f);
}

// The atlas of this Dear ImGui stops the process on a file it cannot parse: such bytes are refused first.
bool font_readable(const void* data, size_t size, u32 face) {
    // The low 16 bits number the face and the higher ones a named instance, so only the face is
    // tested: 0x10002 tests face 2.
    return static_cast<bool>(open_face(data, size, static_cast<FT_Long>(face & 0xFFFF)));
}

bool read_resource(const char* name, std::vector<u8>& out) {
    const std::string path = EmuFolders::GetResourcePath(name);
    std::optional<std::vector<u8>> bytes = FileSystem::ReadBinaryFile(path.c_str());
    if (!bytes || bytes->empty()) {
        LogError("Failed to read font resource '%s'", path.c_str());
        return false;
    }
    // The target is replaced only after a good read, so a failure leaves it as it was.
    out = std::move(*bytes);
    return true;
}

ImFont* add_font(std::vector<u8>& bytes, float size, ImFontConfig cfg, const ImWchar* ranges) {
    if (!font_readable(bytes.data(), bytes.size(), static_cast<u32>(cfg.FontNo))) return nullptr;
    // The bytes belong to a vector in the state; an atlas that owned them would free that memory
    // itself.
    cfg.FontDataOwnedByAtlas = false;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()), size, &cfg, ranges);
}

// Merge mode adds glyphs to the font added last, so this must directly follow the font that is to
// get the icons. AddImGuiFonts calls it after the text fonts and again after the OSD font; the
// fixed font gets none.
bool add_icon_fonts() {
    State& s = state();
    FontRanges& r = font_ranges();
    ImFontConfig cfg;
    cfg.MergeMode = true;
    cfg.PixelSnapH = true;
    cfg.GlyphMinAdvanceX = cfg.GlyphMaxAdvanceX = kIconAdvance;
    if (!add_font(s.prompt_font, 18.0f, cfg, r.prompt.values.data())) return false;
    return add_font(s.icon_font, 13.5f, cfg, r.icon.values.data()) != nullptr;
}

// Emoji sources stay out of this build's atlas: its rasterizer draws no colour glyphs.
bool add_emoji_fonts() { return true; }

void replace_atlas_texture() {
    State& s = state();
    TextureContext* textures = GetTextureContext();
    if (s.atlas_texture) {
        // The old record is given up by request, and the state's pointer is cleared at once so
        // that nothing here uses it again.
        TextureContext::RequestDestroy(*s.atlas_texture);
        s.atlas_texture = nullptr;
    }
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    // Leaves s.atlas_texture null when there is no texture context or no picture to copy.
    if (!textures || !pixels || w <= 0 || h <= 0) return;
    TextureData& t = textures->Create(w, h, 4);
    // Four bytes a pixel: 1024 by 512 copies 2,097,152 bytes. The cast makes the whole product
    // size_t.
    std::memcpy(t.pixels.data(), pixels, static_cast<size_t>(w) * h * 4);
    s.atlas_texture = &t;
    // Draw commands name the record; the device finds its texture there.
    atlas->SetTexID(static_cast<ImTextureID>(&t));
}

} // namespace

// Looks for the face whose family name matches exactly, then for its named instance called
// Regular. FreeType counts instances from 1 in the bits above 16, so instance 3 of face 1 is 1 + 3
// * 65536 = 196609.
u32 GetFontFaceIndex(const FontInfo& info) {
    if (!info.face_name) return 0;
    const Face first = open_face(info.data, info.data_size, 0);
    if (!first) return 0;
    const FT_Long faces = first->num_faces;
    for (FT_Long i = 0; i < faces; ++i) {
        const Face f = open_face(info.data, info.data_size, i);
        if (!f) return 0;
        if (!f->family_name || std::strcmp(f->family_name, info.face_name) != 0) continue;
        for (FT_Long k = 1;; ++k) {
            const Face inst = open_face(info.data, info.data_size, i + k * 65536);
            // The first instance number that does not open ends the search, and the plain face is
            // used.
            if (!inst) break;
            if (inst->style_name && std::strcmp(inst->style_name, "Regular") == 0) return static_cast<u32>(i + k * 65536);
        }
        return static_cast<u32>(i);
    }
    return 0;
}

// The custom font is read again on each call, so a changed path takes effect on a reload; the
// three bundled files are read only while their vectors are empty. Only a missing bundled file
// makes this fail.
bool LoadFontData() {
    State& s = state();
    const std::string custom(StringUtil::StripWhitespace(GSConfig.OsdFontPath));
    if (!custom.empty()) {
        if (std::optional<std::vector<u8>> bytes = FileSystem::ReadBinaryFile(custom.c_str()); bytes && !bytes->empty()) {
            s.custom_osd_font = std::move(*bytes);
            LogInfo("Using custom OSD font '%s'.", custom.c_str());
        } else {
            LogWriteFmt(LogLevel::Info, kLogErrorColour, "Failed to load custom OSD font '{}'", fmt::make_format_args(custom));
            // Empty bytes make AddImGuiFonts fall back to the fixed font for the OSD.
            s.custom_osd_font.clear();
        }
    } else {
        s.custom_osd_font.clear();
    }
    if (s.fixed_font.empty() && !read_resource("fonts/fixed.ttf", s.fixed_font)) return false;
    if (s.icon_font.empty() && !read_resource("fonts/icons.ttf", s.icon_font)) return false;
    if (s.prompt_font.empty() && !read_resource("fonts/prompts.otf", s.prompt_font)) return false;
    return true;
}

void UnloadFontData() {
    State& s = state();
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    for (std::vector<u8>* v : {&s.custom_osd_font, &s.fixed_font, &s.icon_font, &s.prompt_font}) std::vector<u8>().swap(*v);
}

// The order matters: text sources, icons, fixed font, OSD font, icons again, then the build and
// its texture. A false answer may leave the atlas partly filled and unbuilt.
bool AddImGuiFonts() {
    State& s = state();
    FontRanges& r = font_ranges();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    // Clear has just destroyed the fonts these pointed to.
    s.standard_font = s.fixed = s.osd_font = nullptr;

    const std::vector<std::pair<u32, u32>> defaults = pairs_of(kDefaultTextExclusions, std::size(kDefaultTextExclusions));
    // Sized once before the loop: growing it later could move ranges whose addresses the atlas
    // already holds.
    r.text.assign(s.text_fonts.size(), Ranges());
    r.fixed.build(kTextBlocks, std::size(kTextBlocks), {});
    r.prompt.build(kPromptBlocks, std::size(kPromptBlocks), {});
    r.icon.build(kIconBlocks, std::size(kIconBlocks), {});

    ImFontConfig text_cfg;
    text_cfg.RasterizerMultiply = kFontFactor;
    for (size_t i = 0; i < s.text_fonts.size(); ++i) {
        const FontInfo& info = s.text_fonts[i];
        if (info.emoji) continue;
        std::vector<std::pair<u32, u32>> excl = pairs_of(info.exclusion_ranges, info.exclusion_count);
        excl.insert(excl.end(), defaults.begin(), defaults.end());
        r.text[i].build(kTextBlocks, std::size(kTextBlocks), excl);
        ImFontConfig cfg = text_cfg;
        cfg.FontNo = static_cast<int>(GetFontFaceIndex(info));
        // The first text source starts the font, and the later ones merge into it.
        cfg.MergeMode = s.standard_font != nullptr;
        cfg.FontDataOwnedByAtlas = false;
        if (!font_readable(info.data, info.data_size, static_cast<u32>(cfg.FontNo))) {
            // The first source that is not emoji must be readable, since it is the base; a later
            // unreadable one is only skipped.
            if (!s.standard_font) return false;
            continue;
        }
        ImFont* f = atlas->AddFontFromMemoryTTF(const_cast<void*>(info.data), static_cast<int>(info.data_size), kFontSize,
                                                &cfg, r.text[i].values.data());
        if (!s.standard_font) s.standard_font = f;
    }
    if (!s.standard_font) return false;
    if (!add_icon_fonts() || !add_emoji_fonts()) return false;

    // Merge mode is off in this copy, so the fixed and OSD fonts each start a font of their own.
    ImFontConfig cfg = text_cfg;
    if (!(s.fixed = add_font(s.fixed_font, kFontSize, cfg, r.fixed.values.data())) || !add_emoji_fonts()) return false;

    if (!s.custom_osd_font.empty()) {
        s.osd_font = add_font(s.custom_osd_font, kFontSize, cfg, r.fixed.values.data());
        if (!s.osd_font) LogWrite(LogLevel::Info, kLogErrorColour, "Failed to add custom OSD font to ImGui atlas");
    }
    // Adds the fixed file a second time instead of sharing s.fixed, so that the icons below merge
    // into a separate OSD font.
    if (!s.osd_font && !(s.osd_font = add_font(s.fixed_font, kFontSize, cfg, r.fixed.values.data()))) return false;
    if (!add_icon_fonts() || !add_emoji_fonts()) return false;
    if (!atlas->Build()) return false;
    replace_atlas_texture();
    return true;
}

} // namespace ImGuiManager
