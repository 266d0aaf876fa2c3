#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"

#include "GS/GSState/GSConfig.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

u32 tc_parse_u32(const std::string& s) {
    size_t used = 0;
    const unsigned long v = std::stoul(s, &used, 0);
    if (used != s.size() || v > 0xFFFFFFFFul) throw std::invalid_argument("not a number: " + s);
    return static_cast<u32>(v);
}

int tc_parse_int(const std::string& s) {
    size_t used = 0;
    const long v = std::stol(s, &used, 0);
    if (used != s.size()) throw std::invalid_argument(s);
    return static_cast<int>(v);
}

float tc_parse_float(const std::string& s) {
    size_t used = 0;
    const float v = std::stof(s, &used);
    if (used != s.size()) throw std::invalid_argument(s);
    return v;
}

namespace {

constexpr std::pair<u32, const char*> kPsmNames[] = {
    {PSMCT32, "PSMCT32"}, {PSMCT24, "PSMCT24"}, {PSMCT16, "PSMCT16"}, {PSMCT16S, "PSMCT16S"}, {PSMT8, "PSMT8"},
    {PSMT4, "PSMT4"},     {PSMT8H, "PSMT8H"},   {PSMT4HL, "PSMT4HL"}, {PSMT4HH, "PSMT4HH"},   {PSMZ32, "PSMZ32"},
    {PSMZ24, "PSMZ24"},   {PSMZ16, "PSMZ16"},   {PSMZ16S, "PSMZ16S"},
};

} // namespace

u32 tc_parse_psm(const std::string& s) {
    for (const auto& [psm, name] : kPsmNames)
        if (s == name) return psm;
    return tc_parse_u32(s) & 63;
}

std::string tc_psm_name(u32 psm) {
    for (const auto& [code, name] : kPsmNames)
        if (code == psm) return name;
    return std::to_string(psm);
}

namespace {

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        if (w[0] == '#') break;
        words.push_back(w);
    }
    return words;
}

std::string rect_text(const GSVector4i& r) {
    char b[64];
    std::snprintf(b, sizeof(b), "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return b;
}

void need(const std::vector<std::string>& a, size_t n, const char* usage) {
    if (a.size() < n) throw std::invalid_argument(std::string("usage: ") + usage);
}

int target_type(const std::string& s) {
    if (s == "colour") return GSTextureCache::RenderTarget;
    if (s == "depth") return GSTextureCache::DepthStencil;
    throw std::invalid_argument(s);
}

GSVector4i parse_rect(const std::vector<std::string>& a, size_t i) {
    return {tc_parse_int(a[i]), tc_parse_int(a[i + 1]), tc_parse_int(a[i + 2]), tc_parse_int(a[i + 3])};
}

bool parse_flag(const std::string& s) { return tc_parse_u32(s) != 0; }

} // namespace

TcReplay::TcReplay() : m_fake(std::make_unique<TcFakeDevice>()), m_dev(m_fake.get()) {
    Start();
}

TcReplay::TcReplay(GSDevice& device) : m_dev(&device) { Start(); }

void TcReplay::Start() {
    // A texture freed and another made at its address takes the new number.
    m_dev->SetSurfaceCreatedObserver([this](GSTexture* t) { m_names[t] = m_next_name++; });
    m_renderer = std::make_unique<TcTestRenderer>(*m_dev);
    m_cache = std::make_unique<GSTextureCache>(*m_renderer);
    GSConfig = ZamrixConfig::GSOptions();
    AddCommands();
}

TcReplay::~TcReplay() {
    m_cache.reset();
    m_renderer.reset();
    m_dev->SetSurfaceCreatedObserver({});
    m_fake.reset();
}

std::string TcReplay::Name(const GSTexture* t) const {
    if (!t) return "null";
    const auto it = m_names.find(t);
    return "tex" + std::to_string(it == m_names.end() ? 0 : it->second);
}

TcFakeDevice& TcReplay::Fake(const char* command) {
    if (!m_fake) throw std::invalid_argument(std::string(command) + " needs the fake device");
    return *m_fake;
}

std::vector<GSTextureCache::Source*> TcReplay::SortedSources() {
    std::vector<GSTextureCache::Source*> sources(m_cache->Sources().begin(), m_cache->Sources().end());
    if (GSTextureCache::Source* d = m_cache->GetDetachedSource()) sources.push_back(d);
    std::sort(sources.begin(), sources.end(), [](const GSTextureCache::Source* a, const GSTextureCache::Source* b) {
        return a->m_serial < b->m_serial;
    });
    return sources;
}

GSTextureCache::Source* TcReplay::FindSource(const std::string& base) {
    const u32 bp = tc_parse_u32(base);
    const std::vector<GSTextureCache::Source*> sources = SortedSources();
    for (auto it = sources.rbegin(); it != sources.rend(); ++it)
        if ((*it)->Tbp() == bp) return *it;
    throw std::invalid_argument("no source at " + base);
}

GSTextureCache::Target* TcReplay::FindTarget(const std::string& type, const std::string& base) {
    const u32 bp = tc_parse_u32(base);
    for (GSTextureCache::Target* t : m_cache->Targets(target_type(type)))
        if (t->Tbp() == bp) return t;
    throw std::invalid_argument("no " + type + " target at " + base);
}

void TcReplay::AddCommands() {
    // upscale M: the renderer's upscale multiplier.
    m_commands["upscale"] = [this](const Args& a, std::ostringstream&) {
        need(a, 2, "upscale M");
        m_renderer->upscale = tc_parse_float(a[1]);
    };
    // option NAME VALUE: a GS option the cache reads.
    m_commands["option"] = [](const Args& a, std::ostringstream&) {
        need(a, 3, "option NAME VALUE");
        const u32 v = tc_parse_u32(a[2]);
        if (a[1] == "texture_preloading") GSConfig.texture_preloading = static_cast<u8>(v);
        else if (a[1] == "HWDownloadMode") GSConfig.HWDownloadMode = static_cast<u8>(v);
        else if (a[1] == "UserHacks_TextureInsideRt") GSConfig.UserHacks_TextureInsideRt = static_cast<u8>(v);
        else if (a[1] == "UserHacks_DisablePartialInvalidation") GSConfig.UserHacks_DisablePartialInvalidation = v != 0;
        else if (a[1] == "paltex") GSConfig.paltex = v != 0;
        else if (a[1] == "UserHacks_CPU_FB_Conversion") GSConfig.UserHacks_CPU_FB_Conversion = v != 0;
        else if (a[1] == "UserHacks_DisableDepthSupport") GSConfig.UserHacks_DisableDepthSupport = v != 0;
        else if (a[1] == "UserHacks_NativePaletteDraw") GSConfig.UserHacks_NativePaletteDraw = v != 0;
        else if (a[1] == "UserHacks_native_scaling") GSConfig.UserHacks_native_scaling = static_cast<u8>(v);
        else if (a[1] == "UserHacks_GPUTargetCLUTMode") GSConfig.UserHacks_GPUTargetCLUTMode = static_cast<u8>(v);
        else if (a[1] == "preload_frame_with_gs_data") GSConfig.preload_frame_with_gs_data = v != 0;
        else throw std::invalid_argument("unknown option " + a[1]);
    };
    // target colour|depth BP BW PSM W H SCALE [clear]: a new target record.
    m_commands["target"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 8, "target colour|depth BP BW PSM W H SCALE [clear]");
        const u64 tex0 = GSTextureCache::MakeTex0(tc_parse_u32(a[2]), tc_parse_u32(a[3]), tc_parse_psm(a[4]));
        const bool clear = a.size() > 8 && a[8] == "clear";
        if (!m_cache->CreateTargetRecord(tex0, tc_parse_int(a[5]), tc_parse_int(a[6]), tc_parse_float(a[7]),
                                         target_type(a[1]), clear))
            out << "no target\n";
    };
    // valid colour|depth BP X0 Y0 X1 Y1: the newest such target's valid rectangle and end block.
    m_commands["valid"] = [this](const Args& a, std::ostringstream&) {
        need(a, 7, "valid colour|depth BP X0 Y0 X1 Y1");
        GSTextureCache::Target* t = FindTarget(a[1], a[2]);
        t->m_valid = parse_rect(a, 3);
        t->m_end_block = GSLocalMemory::GetEndBlockAddress(t->Tbp(), t->Bw(), t->Format(), t->m_valid);
    };
    // dirty colour|depth BP X0 Y0 X1 Y1 [PSM BW MASK]: a dirty rectangle as a write leaves it.
    m_commands["dirty"] = [this](const Args& a, std::ostringstream&) {
        need(a, 7, "dirty colour|depth BP X0 Y0 X1 Y1 [PSM BW MASK]");
        GSTextureCache::Target* t = FindTarget(a[1], a[2]);
        const u32 psm = a.size() > 7 ? tc_parse_psm(a[7]) : t->Format();
        const u32 bw = a.size() > 8 ? tc_parse_u32(a[8]) : t->Bw();
        const u32 mask = a.size() > 9 ? tc_parse_u32(a[9]) : 0xF;
        t->AddDirtyRect(parse_rect(a, 3), psm, bw, mask, false);
    };
    // refresh colour|depth BP: the newest such target loads its dirty areas from local memory.
    m_commands["refresh"] = [this](const Args& a, std::ostringstream&) {
        need(a, 3, "refresh colour|depth BP");
        FindTarget(a[1], a[2])->Update();
    };
    // drawn colour|depth BP X0 Y0 X1 Y1 [PSM FBMSK]: a draw wrote that rectangle (valid and drawn rectangles
    // grow, and the channels the frame mask lets through become valid).
    m_commands["drawn"] = [this](const Args& a, std::ostringstream&) {
        need(a, 7, "drawn colour|depth BP X0 Y0 X1 Y1 [PSM FBMSK]");
        GSTextureCache::Target* t = FindTarget(a[1], a[2]);
        t->ExtendValidRect(parse_rect(a, 3), true);
        t->ExtendDrawnRect(parse_rect(a, 3), true);
        t->UpdateValidChannels(a.size() > 7 ? tc_parse_psm(a[7]) : t->Format(), a.size() > 8 ? tc_parse_u32(a[8]) : 0);
    };
    // vsync [N]: N ageing passes (one when not given).
    m_commands["vsync"] = [this](const Args& a, std::ostringstream&) {
        const u32 n = a.size() > 1 ? tc_parse_u32(a[1]) : 1;
        for (u32 i = 0; i < n; ++i) m_cache->IncAge();
    };
    // removeall SOURCES TARGETS HASH (0 or 1 each).
    m_commands["removeall"] = [this](const Args& a, std::ostringstream&) {
        need(a, 4, "removeall SOURCES TARGETS HASH");
        m_cache->RemoveAll(parse_flag(a[1]), parse_flag(a[2]), parse_flag(a[3]));
    };
    // size BP BW PSM W H grow|keep: the remembered size of a frame buffer.
    m_commands["size"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 7, "size BP BW PSM W H grow|keep");
        const GSVector2i s = m_cache->GetTargetSize(tc_parse_u32(a[1]), tc_parse_u32(a[2]), tc_parse_psm(a[3]),
                                                    tc_parse_int(a[4]), tc_parse_int(a[5]), a[6] == "grow");
        out << "size " << s.x << "x" << s.y << "\n";
    };
    // tempdepth W H | tempdepth free: the renderer's temporary depth copy.
    m_commands["tempdepth"] = [this](const Args& a, std::ostringstream&) {
        need(a, 2, "tempdepth W H | tempdepth free");
        if (a[1] == "free") return m_cache->FreeTemporaryDepth();
        need(a, 3, "tempdepth W H");
        m_cache->SetTemporaryDepth(m_dev->CreateDepthStencil(tc_parse_int(a[1]), tc_parse_int(a[2])));
        m_cache->SetTemporaryDepthInfo(0, 0, 0);
    };
    // fail create|map|download N [COUNT]: the N-th such call from now fails, COUNT times.
    m_commands["fail"] = [this](const Args& a, std::ostringstream&) {
        need(a, 3, "fail create|map|download N [COUNT]");
        const u32 n = tc_parse_u32(a[2]);
        TcFakeDevice& fake = Fake("fail");
        if (a[1] == "create") fake.FailCreate(n, a.size() > 3 ? tc_parse_u32(a[3]) : 2);
        else if (a[1] == "map") fake.FailMap(n, a.size() > 3 ? tc_parse_u32(a[3]) : 1);
        else if (a[1] == "download") fake.FailDownload(n, a.size() > 3 ? tc_parse_u32(a[3]) : 1);
        else throw std::invalid_argument(a[1]);
    };
    // log: the fake device's calls since the last log (they are not printed otherwise); nothing on another
    // device.
    m_commands["log"] = [this](const Args&, std::ostringstream& out) {
        if (!m_fake) return;
        for (const std::string& l : m_fake->TakeLog()) out << "  " << l << "\n";
    };
    // quiet 1|0: leave the state out of the print of the following lines.
    m_commands["quiet"] = [this](const Args& a, std::ostringstream&) {
        need(a, 2, "quiet 1|0");
        m_quiet = parse_flag(a[1]);
    };
    // upload BP BW PSM X Y W H [SEED [ALPHA]]: a host-to-local transfer of a pattern, as the renderer reports
    // it; with ALPHA every 32-bit pixel's top byte is that value.
    m_commands["upload"] = [this](const Args& a, std::ostringstream&) {
        need(a, 8, "upload|scribble BP BW PSM X Y W H [SEED [ALPHA]]");
        const u32 bp = tc_parse_u32(a[1]), bw = tc_parse_u32(a[2]), psm = tc_parse_psm(a[3]);
        const int x = tc_parse_int(a[4]), y = tc_parse_int(a[5]), w = tc_parse_int(a[6]), h = tc_parse_int(a[7]);
        const u32 seed = a.size() > 8 ? tc_parse_u32(a[8]) : 1;
        if (w <= 0 || h <= 0 || x < 0 || y < 0 || w > 2048 || h > 2048)
            throw std::invalid_argument("upload size out of range");
        const u32 bits = GSLocalMemory::m_psm[psm].texelBits;
        std::vector<u8> data((static_cast<size_t>(w) * h * bits + 7) / 8);
        u32 v = seed * 2654435761u;
        for (u8& b : data) b = static_cast<u8>((v = v * 1103515245u + 12345u) >> 16);
        if (a.size() > 9 && bits == 32)
            for (size_t i = 3; i < data.size(); i += 4) data[i] = static_cast<u8>(tc_parse_u32(a[9]));
        const u64 blit = (u64{bp} << 32) | (u64{bw} << 48) | (u64{psm} << 56);
        const u64 pos = (u64(static_cast<u32>(x)) << 32) | (u64(static_cast<u32>(y)) << 48);
        const u64 reg = static_cast<u64>(w) | (static_cast<u64>(h) << 32);
        int px = x, py = y;
        m_renderer->Memory().WriteImage(px, py, data.data(), data.size(), blit, pos, reg);
        if (a[0] == "scribble") return;
        const GSVector4i r{x, y, x + w, y + h};
        m_renderer->transfers.push_back({blit, m_renderer->draw_count, r, 0});
        m_cache->InvalidateVideoMem(bp, bw, psm, r, true);
    };
    // scribble ...: as upload, but behind the cache's back (nobody is told).
    m_commands["scribble"] = m_commands["upload"];
    // memory BP BW PSM X Y W H: hashes of those pixels of local memory as the format reads them, and of their
    // alpha bits alone.
    m_commands["memory"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 8, "memory BP BW PSM X Y W H");
        const u32 bp = tc_parse_u32(a[1]), bw = tc_parse_u32(a[2]), psm = tc_parse_psm(a[3]);
        const int x = tc_parse_int(a[4]), y = tc_parse_int(a[5]), w = tc_parse_int(a[6]), h = tc_parse_int(a[7]);
        u64 hash = 1469598103934665603ull;
        u64 alpha = 1469598103934665603ull;
        const u32 alpha_bits = GSLocalMemory::m_psm[psm].texelBits == 16 ? 0x8000 : 0xFF000000;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                const u32 v = m_renderer->Memory().ReadPixelOf(psm, i, j, bp, bw);
                hash = (hash ^ v) * 1099511628211ull;
                alpha = (alpha ^ (v & alpha_bits)) * 1099511628211ull;
            }
        char b[64];
        std::snprintf(b, sizeof(b), "memory %016llx alpha %016llx\n", static_cast<unsigned long long>(hash),
                      static_cast<unsigned long long>(alpha));
        out << b;
    };
    // read colour|depth BP X0 Y0 X1 Y1: the target written back into local memory.
    m_commands["read"] = [this](const Args& a, std::ostringstream&) {
        need(a, 7, "read colour|depth BP X0 Y0 X1 Y1");
        m_cache->Read(FindTarget(a[1], a[2]), parse_rect(a, 3));
    };
    // clut CBP CPSM PSM [CSA]: loads the CLUT from local memory as a TEX0 write with CLD 1 does.
    m_commands["clut"] = [this](const Args& a, std::ostringstream&) {
        need(a, 4, "clut CBP CPSM PSM [CSA]");
        const u64 tex0 = (u64{tc_parse_psm(a[3])} << 20) | (u64{tc_parse_u32(a[1]) & 0x3FFF} << 37) |
                         (u64{tc_parse_psm(a[2]) & 0xF} << 51) |
                         (u64{a.size() > 4 ? tc_parse_u32(a[4]) & 31 : 0} << 56) | (u64{1} << 61);
        GSClut& clut = m_renderer->Memory().clut();
        clut.Write(tex0, 0);
        clut.Read32(tex0, 0);
    };
    // draw: the draw counter moves on; frame FBP / zbuf ZBP: the current draw's buffers.
    m_commands["draw"] = [this](const Args&, std::ostringstream&) { ++m_renderer->draw_count; };
    // source TBP TBW PSM TW TH [clamp C] [texa T] [area X0 Y0 X1 Y1] [detached]: a source from local memory.
    m_commands["source"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 6, "source TBP TBW PSM TW TH [clamp C] [texa T] [area X0 Y0 X1 Y1] [detached]");
        const u64 tex0 = GSTextureCache::MakeTex0(tc_parse_u32(a[1]), tc_parse_u32(a[2]), tc_parse_psm(a[3])) |
                         (u64{tc_parse_u32(a[4]) & 0xF} << 26) | (u64{tc_parse_u32(a[5]) & 0xF} << 30);
        u64 clamp = 0, texa = 0;
        bool detached = false;
        GSVector4i area{0, 0, 1 << (tc_parse_u32(a[4]) & 0xF), 1 << (tc_parse_u32(a[5]) & 0xF)};
        for (size_t i = 6; i < a.size(); ++i) {
            if (a[i] == "clamp" && i + 1 < a.size()) clamp = std::stoull(a[++i], nullptr, 0);
            else if (a[i] == "texa" && i + 1 < a.size()) texa = std::stoull(a[++i], nullptr, 0);
            else if (a[i] == "area" && i + 4 < a.size()) area = parse_rect(a, (i += 4) - 3);
            else if (a[i] == "detached") detached = true;
            else throw std::invalid_argument(a[i]);
        }
        if (!m_cache->CreateSource(tex0, texa, clamp, nullptr, 0, 0, nullptr, area, nullptr,
                                   GSTextureCache::SourceRegion::Create(tex0, clamp), detached))
            out << "no source\n";
    };
    // update TBP X0 Y0 X1 Y1: the newest-made source at that base brings the texel rectangle up to date.
    m_commands["update"] = [this](const Args& a, std::ostringstream&) {
        need(a, 6, "update TBP X0 Y0 X1 Y1");
        FindSource(a[1])->Update(parse_rect(a, 2));
    };
    // offset PSM BP BW X0 Y0 X1 Y1 in PSM BP BW X0 Y0 X1 Y1: where rectangle A lies in surface B.
    m_commands["offset"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 16, "offset PSM BP BW X0 Y0 X1 Y1 in PSM BP BW X0 Y0 X1 Y1");
        GSTextureCache::SurfaceOffsetQuery q;
        q.a = {tc_parse_psm(a[1]), tc_parse_u32(a[2]), tc_parse_u32(a[3]), parse_rect(a, 4)};
        q.b = {tc_parse_psm(a[9]), tc_parse_u32(a[10]), tc_parse_u32(a[11]), parse_rect(a, 12)};
        const GSTextureCache::SurfaceOffset so = m_cache->FindSurfaceOffset(q);
        out << "offset " << (so.is_valid ? "valid " : "invalid ") << rect_text(so.b2a_offset) << " cached "
            << m_cache->SurfaceOffsetCacheSize() << "\n";
    };
    // overlaps START END BP BW PSM X0 Y0 X1 Y1: the block-range test.
    m_commands["overlaps"] = [](const Args& a, std::ostringstream& out) {
        need(a, 10, "overlaps START END BP BW PSM X0 Y0 X1 Y1");
        out << "overlaps "
            << GSTextureCache::BlockRangeOverlaps(tc_parse_u32(a[1]), tc_parse_u32(a[2]), tc_parse_u32(a[3]),
                                                  tc_parse_u32(a[4]), tc_parse_psm(a[5]), parse_rect(a, 6))
            << "\n";
    };
    // contains colour|depth BP BP2 BW2 PSM2 X0 Y0 X1 Y1: the target holds the rectangle's blocks.
    m_commands["contains"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 10, "contains colour|depth BP BP2 BW2 PSM2 X0 Y0 X1 Y1");
        out << "contains "
            << FindTarget(a[1], a[2])->Contains(tc_parse_u32(a[3]), tc_parse_u32(a[4]), tc_parse_psm(a[5]),
                                                parse_rect(a, 6))
            << "\n";
    };
    // end colour|depth BP BLOCK: sets the target's end block.
    m_commands["end"] = [this](const Args& a, std::ostringstream&) {
        need(a, 4, "end colour|depth BP BLOCK");
        FindTarget(a[1], a[2])->m_end_block = tc_parse_u32(a[3]);
    };
    // channels colour|depth BP PSM NEED_RGB NEED_ALPHA: the target has what a texture of that PSM reads.
    m_commands["channels"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 6, "channels colour|depth BP PSM NEED_RGB NEED_ALPHA");
        out << "channels "
            << FindTarget(a[1], a[2])->HasValidChannelsFor(tc_parse_psm(a[3]), parse_flag(a[4]), parse_flag(a[5]))
            << "\n";
    };
    // overlapping BP PSM: the target a texture at that base would be found in.
    m_commands["overlapping"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 3, "overlapping BP PSM");
        GSTextureCache::Target* t = m_cache->FindOverlappingTarget(tc_parse_u32(a[1]), tc_parse_psm(a[2]));
        out << "overlapping " << (t ? Name(t->m_texture) : std::string("none")) << "\n";
    };
    // translate SB SBW SPSM X0 Y0 X1 Y1 to DB DE DBW DPSM [uneven]: the rectangle in the other layout.
    m_commands["translate"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 13, "translate SB SBW SPSM X0 Y0 X1 Y1 to DB DE DBW DPSM [uneven]");
        const GSVector4i r = m_cache->TranslateRect(tc_parse_u32(a[9]), tc_parse_u32(a[10]), tc_parse_u32(a[11]),
                                                    tc_parse_psm(a[12]), {}, tc_parse_u32(a[1]), tc_parse_psm(a[3]),
                                                    tc_parse_u32(a[2]), parse_rect(a, 4),
                                                    a.size() > 13 && a[13] == "uneven");
        out << "translated " << rect_text(r) << "\n";
    };
    // cpuclear FIRST LAST PSM BW FBMSK [colour]: the renderer wrote those blocks itself.
    m_commands["cpuclear"] = [this](const Args& a, std::ostringstream&) {
        need(a, 6, "cpuclear FIRST LAST PSM BW FBMSK [colour]");
        m_cache->InvalidateRange(tc_parse_u32(a[1]), tc_parse_u32(a[2]), tc_parse_psm(a[3]), tc_parse_u32(a[4]),
                                 tc_parse_u32(a[5]), a.size() > 6 && a[6] == "colour");
    };
    // frame FBP FBW [FBMSK]: the current draw's frame buffer.
    m_commands["frame"] = [this](const Args& a, std::ostringstream&) {
        need(a, 3, "frame FBP FBW [FBMSK]");
        m_renderer->frame = (u64{tc_parse_u32(a[1]) & 0x1FF}) | (u64{tc_parse_u32(a[2]) & 0x3F} << 16) |
                            (u64{a.size() > 3 ? tc_parse_u32(a[3]) : 0} << 32);
    };
    // indexed 1|0: the renderer may sample a target as 8-bit indices.
    m_commands["indexed"] = [this](const Args& a, std::ostringstream&) {
        need(a, 2, "indexed 1|0");
        m_renderer->target_as_indexed = parse_flag(a[1]);
    };
    // clearrecord BP BW PSM X0 Y0 X1 Y1: the renderer cleared that rectangle in local memory itself.
    m_commands["clearrecord"] = [this](const Args& a, std::ostringstream&) {
        need(a, 8, "clearrecord BP BW PSM X0 Y0 X1 Y1");
        const u64 blit = (u64{tc_parse_u32(a[1])} << 32) | (u64{tc_parse_u32(a[2])} << 48) |
                         (u64{tc_parse_psm(a[3])} << 56);
        m_renderer->transfers.push_back({blit, m_renderer->draw_count, parse_rect(a, 4), 3});
    };
    // lookup TBP TBW PSM TW TH [clamp C] [texa T] [area X0 Y0 X1 Y1] [shuffle] [linear] [nodepth] [rgb 0|1]
    // [alpha 0|1]: the source a textured draw gets (with the current frame buffer).
    m_commands["lookup"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 6, "lookup TBP TBW PSM TW TH [clamp C] [texa T] [area X0 Y0 X1 Y1] [shuffle] [linear] [nodepth]");
        const u64 tex0 = GSTextureCache::MakeTex0(tc_parse_u32(a[1]), tc_parse_u32(a[2]), tc_parse_psm(a[3])) |
                         (u64{tc_parse_u32(a[4]) & 0xF} << 26) | (u64{tc_parse_u32(a[5]) & 0xF} << 30);
        u64 clamp = 0, texa = 0;
        bool shuffle = false, linear = false, depth = true, rgb = true, alpha = true;
        GSVector4i area{0, 0, 1 << (tc_parse_u32(a[4]) & 0xF), 1 << (tc_parse_u32(a[5]) & 0xF)};
        for (size_t i = 6; i < a.size(); ++i) {
            if (a[i] == "clamp" && i + 1 < a.size()) clamp = std::stoull(a[++i], nullptr, 0);
            else if (a[i] == "texa" && i + 1 < a.size()) texa = std::stoull(a[++i], nullptr, 0);
            else if (a[i] == "area" && i + 4 < a.size()) area = parse_rect(a, (i += 4) - 3);
            else if (a[i] == "shuffle") shuffle = true;
            else if (a[i] == "linear") linear = true;
            else if (a[i] == "nodepth") depth = false;
            else if (a[i] == "rgb" && i + 1 < a.size()) rgb = parse_flag(a[++i]);
            else if (a[i] == "alpha" && i + 1 < a.size()) alpha = parse_flag(a[++i]);
            else throw std::invalid_argument(a[i]);
        }
        GSTextureCache::Source* s = m_cache->LookupSource(depth, tex0, texa, clamp, area, nullptr, shuffle, linear,
                                                          m_renderer->frame, rgb, alpha);
        out << "lookup " << (s ? Name(s->m_texture) : std::string("none")) << "\n";
    };
    // ctarget colour|depth BP BW PSM W H [scale S] [fbmsk M] [frame] [preload] [preserve] [draw X0 Y0 X1 Y1]
    // [source TBP]: a target as a draw (with that texture source) creates it.
    m_commands["ctarget"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 7, "ctarget colour|depth BP BW PSM W H [scale S] [fbmsk M] [frame] [preload] [preserve] [draw ...]");
        const u64 tex0 = GSTextureCache::MakeTex0(tc_parse_u32(a[2]), tc_parse_u32(a[3]), tc_parse_psm(a[4]));
        const GSVector2i size{tc_parse_int(a[5]), tc_parse_int(a[6])};
        float scale = m_renderer->upscale;
        u32 fbmsk = 0;
        bool frame = false, preload = false, preserve = false;
        GSVector4i draw{};
        GSTextureCache::Source* src = nullptr;
        for (size_t i = 7; i < a.size(); ++i) {
            if (a[i] == "scale" && i + 1 < a.size()) scale = tc_parse_float(a[++i]);
            else if (a[i] == "fbmsk" && i + 1 < a.size()) fbmsk = tc_parse_u32(a[++i]);
            else if (a[i] == "frame") frame = true;
            else if (a[i] == "preload") preload = true;
            else if (a[i] == "preserve") preserve = true;
            else if (a[i] == "draw" && i + 4 < a.size()) draw = parse_rect(a, (i += 4) - 3);
            else if (a[i] == "source" && i + 1 < a.size()) src = FindSource(a[++i]);
            else throw std::invalid_argument(a[i]);
        }
        if (!m_cache->CreateTarget(tex0, size, size, scale, target_type(a[1]), true, fbmsk, frame, preload, preserve,
                                   draw, src))
            out << "no target\n";
    };
    // tsource colour|depth BP TBP TBW PSM TW TH [offset X Y] [clamp C] [area X0 Y0 X1 Y1]: a source made from the
    // newest such target at BP.
    m_commands["tsource"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 8, "tsource colour|depth BP TBP TBW PSM TW TH [offset X Y] [clamp C] [area X0 Y0 X1 Y1]");
        GSTextureCache::Target* t = FindTarget(a[1], a[2]);
        const u64 tex0 = GSTextureCache::MakeTex0(tc_parse_u32(a[3]), tc_parse_u32(a[4]), tc_parse_psm(a[5])) |
                         (u64{tc_parse_u32(a[6]) & 0xF} << 26) | (u64{tc_parse_u32(a[7]) & 0xF} << 30);
        int x = 0, y = 0;
        u64 clamp = 0;
        GSVector4i area{0, 0, 1 << (tc_parse_u32(a[6]) & 0xF), 1 << (tc_parse_u32(a[7]) & 0xF)};
        for (size_t i = 8; i < a.size(); ++i) {
            if (a[i] == "offset" && i + 2 < a.size()) {
                x = tc_parse_int(a[++i]);
                y = tc_parse_int(a[++i]);
            } else if (a[i] == "clamp" && i + 1 < a.size()) {
                clamp = std::stoull(a[++i], nullptr, 0);
            } else if (a[i] == "area" && i + 4 < a.size()) {
                area = parse_rect(a, (i += 4) - 3);
            } else {
                throw std::invalid_argument(a[i]);
            }
        }
        if (!m_cache->CreateSource(tex0, 0, clamp, t, x, y, nullptr, area, nullptr,
                                   GSTextureCache::SourceRegion::Create(tex0, clamp), false))
            out << "no source\n";
    };
    // records: the GS state's transfer records, oldest first.
    m_commands["records"] = [this](const Args&, std::ostringstream& out) {
        for (const GSTransferLogEntry& r : m_renderer->transfers) {
            char b[128];
            std::snprintf(b, sizeof(b), "record base 0x%x bw %u %s %s draw %llu kind %u\n",
                          static_cast<u32>(r.blit >> 32) & 0x3FFF, static_cast<u32>(r.blit >> 48) & 0x3F,
                          tc_psm_name(static_cast<u32>(r.blit >> 56) & 0x3F).c_str(), rect_text(r.rect).c_str(),
                          static_cast<unsigned long long>(r.draw), r.kind);
            out << b;
        }
    };
    // use colour|depth BP [AGE]: the newest such target has been drawn (used) by this draw, at that age.
    m_commands["use"] = [this](const Args& a, std::ostringstream&) {
        need(a, 3, "use colour|depth BP [AGE]");
        GSTextureCache::Target* t = FindTarget(a[1], a[2]);
        t->m_used = true;
        t->m_last_draw = static_cast<s64>(m_renderer->draw_count);
        t->m_age = a.size() > 3 ? tc_parse_int(a[3]) : 0;
    };
    // ltarget colour|depth BP BW PSM W H [scale S] [fbmsk M] [preserve_rgb] [preserve_alpha] [preload]
    // [draw X0 Y0 X1 Y1] [shuffle] [keepscale] [ds BP] [offset N] [source TBP]: the target a draw finds for its
    // frame or depth buffer (with the draw's depth target, vertical offset and texture source).
    m_commands["ltarget"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 7, "ltarget colour|depth BP BW PSM W H [scale S] [fbmsk M] [preserve_rgb] [preserve_alpha] ...");
        const u64 tex0 = GSTextureCache::MakeTex0(tc_parse_u32(a[2]), tc_parse_u32(a[3]), tc_parse_psm(a[4]));
        const GSVector2i size{tc_parse_int(a[5]), tc_parse_int(a[6])};
        float scale = m_renderer->upscale;
        u32 fbmsk = 0;
        bool prgb = false, palpha = false, preload = false, shuffle = false, keep = false;
        GSTextureCache::Target* ds = nullptr;
        GSTextureCache::Source* src = nullptr;
        int offset = -1;
        GSVector4i draw{0, 0, size.x, size.y};
        for (size_t i = 7; i < a.size(); ++i) {
            if (a[i] == "scale" && i + 1 < a.size()) scale = tc_parse_float(a[++i]);
            else if (a[i] == "fbmsk" && i + 1 < a.size()) fbmsk = tc_parse_u32(a[++i]);
            else if (a[i] == "preserve_rgb") prgb = true;
            else if (a[i] == "preserve_alpha") palpha = true;
            else if (a[i] == "preload") preload = true;
            else if (a[i] == "shuffle") shuffle = true;
            else if (a[i] == "keepscale") keep = true;
            else if (a[i] == "draw" && i + 4 < a.size()) draw = parse_rect(a, (i += 4) - 3);
            else if (a[i] == "ds" && i + 1 < a.size()) ds = FindTarget("depth", a[++i]);
            else if (a[i] == "offset" && i + 1 < a.size()) offset = tc_parse_int(a[++i]);
            else if (a[i] == "source" && i + 1 < a.size()) src = FindSource(a[++i]);
            else throw std::invalid_argument(a[i]);
        }
        GSTextureCache::Target* t = m_cache->LookupTarget(tex0, size, scale, target_type(a[1]), true, fbmsk, preload,
                                                          prgb, palpha, draw, shuffle, shuffle, keep, src, ds, offset);
        out << "ltarget " << (t ? Name(t->m_texture) : std::string("none")) << "\n";
    };
    // hostread BP BW PSM X0 Y0 X1 Y1 [full]: the game reads that rectangle of local memory back.
    m_commands["hostread"] = [this](const Args& a, std::ostringstream&) {
        need(a, 8, "hostread BP BW PSM X0 Y0 X1 Y1 [full]");
        m_cache->InvalidateLocalMem(tc_parse_u32(a[1]), tc_parse_u32(a[2]), tc_parse_psm(a[3]), parse_rect(a, 4),
                                    a.size() > 8 && a[8] == "full");
    };
    // handout colour|depth BP: a look-up hands the newest such target out (its readback count starts again).
    m_commands["handout"] = [this](const Args& a, std::ostringstream&) {
        need(a, 3, "handout colour|depth BP");
        FindTarget(a[1], a[2])->m_readbacks_since_draw = 0;
    };
    // display BP BW PSM W H [feedback]: the target a display circuit shows.
    m_commands["display"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 6, "display BP BW PSM W H [feedback]");
        const u64 tex0 = GSTextureCache::MakeTex0(tc_parse_u32(a[1]), tc_parse_u32(a[2]), tc_parse_psm(a[3]));
        GSTextureCache::Target* t = m_cache->LookupDisplayTarget(tex0, {tc_parse_int(a[4]), tc_parse_int(a[5])},
                                                                 m_renderer->upscale, a.size() > 6 && a[6] == "feedback");
        out << "display " << (t ? Name(t->m_texture) : std::string("none")) << "\n";
    };
    // move SBP SBW SPSM SX SY DBP DBW DPSM DX DY W H: a local-to-local move, done on the GPU or refused.
    m_commands["move"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 13, "move SBP SBW SPSM SX SY DBP DBW DPSM DX DY W H");
        const bool done = m_cache->Move(tc_parse_u32(a[1]), tc_parse_u32(a[2]), tc_parse_psm(a[3]), tc_parse_int(a[4]),
                                        tc_parse_int(a[5]), tc_parse_u32(a[6]), tc_parse_u32(a[7]), tc_parse_psm(a[8]),
                                        tc_parse_int(a[9]), tc_parse_int(a[10]), tc_parse_int(a[11]),
                                        tc_parse_int(a[12]));
        const GSTextureCache::MoveRecord& m = m_cache->GetMoveRecord();
        char b[96];
        std::snprintf(b, sizeof(b), "move %s next 0x%x/0x%x bases 0x%x/0x%x\n", done ? "done" : "refused",
                      m.next_src, m.next_dst, m.src_base, m.dst_base);
        out << b;
        for (const GSChannelMove& s : m_renderer->shuffles)
            out << "shuffle " << rect_text(s.rect) << " from " << s.from_x << "," << s.from_y
                << (s.to_red_green ? " rg" : " ba") << "\n";
        m_renderer->shuffles.clear();
    };
    // renderer CODE: the live configuration's renderer (3 Direct3D 11, 14 Vulkan, 15 Direct3D 12).
    m_commands["renderer"] = [this](const Args& a, std::ostringstream&) {
        need(a, 2, "renderer CODE");
        m_renderer->renderer_code = static_cast<u8>(tc_parse_u32(a[1]));
    };
    // targettex CBP CPSM CBW W H: the target texture a palette of that size is read from on the GPU.
    m_commands["targettex"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 6, "targettex CBP CPSM CBW W H");
        GSVector2i offset{-1, -1};
        float scale = 0.0f;
        GSTexture* t = m_cache->GetTargetTexture(tc_parse_u32(a[1]), tc_parse_psm(a[2]), tc_parse_u32(a[3]), &offset,
                                                 &scale, {tc_parse_int(a[4]), tc_parse_int(a[5])});
        if (!t) {
            out << "targettex none\n";
            return;
        }
        out << "targettex " << Name(t) << " offset " << offset.x << "," << offset.y << " scale " << scale
            << "\n";
    };
    // writesource TBP X0 Y0 X1 Y1: the newest-made source at that base writes that rectangle of its texture into
    // local memory.
    m_commands["writesource"] = [this](const Args& a, std::ostringstream&) {
        need(a, 6, "writesource TBP X0 Y0 X1 Y1");
        m_cache->WriteSourceToLocalMemory(FindSource(a[1]), parse_rect(a, 2));
    };
    // absorb colour|depth BP [source TBP]: the newest such target takes in the targets lying inside it.
    m_commands["absorb"] = [this](const Args& a, std::ostringstream&) {
        need(a, 3, "absorb colour|depth BP [source TBP]");
        GSTextureCache::Source* src = a.size() > 4 && a[3] == "source" ? FindSource(a[4]) : nullptr;
        m_cache->AbsorbContainedTargets(FindTarget(a[1], a[2]), src);
    };
    // contained colour|depth BP TYPE PSM: the target of type TYPE lying inside the newest such target.
    m_commands["contained"] = [this](const Args& a, std::ostringstream& out) {
        need(a, 5, "contained colour|depth BP colour|depth PSM");
        const GSTextureCache::Target* t =
            m_cache->FindContainedTarget(FindTarget(a[1], a[2]), target_type(a[3]), tc_parse_psm(a[4]));
        out << "contained " << (t ? Name(t->m_texture) : std::string("none")) << "\n";
    };
    m_commands["print"] = [](const Args&, std::ostringstream&) {};
}

std::string TcReplay::State() {
    std::ostringstream out;
    static const char* const names[] = {"colour", "depth"};
    for (int type = 0; type < 2; ++type) {
        for (GSTextureCache::Target* t : m_cache->Targets(type)) {
            out << "  " << names[type] << " " << Name(t->m_texture);
            char b[160];
            std::snprintf(b, sizeof(b), " base 0x%x bw %u %s %dx%d scale %g tex %dx%d end 0x%x age %d", t->Tbp(),
                          t->Bw(), tc_psm_name(t->Format()).c_str(), t->m_unscaled_width, t->m_unscaled_height, t->m_scale,
                          t->m_texture->GetWidth(), t->m_texture->GetHeight(), t->m_end_block, t->m_age);
            out << b << " valid " << rect_text(t->m_valid) << " drawn " << rect_text(t->m_drawn_since_read)
                << " dirty [";
            for (size_t i = 0; i < t->m_dirty.size(); ++i)
                out << (i ? " " : "") << rect_text(t->m_dirty[i].rect) << "/" << tc_psm_name(t->m_dirty[i].psm);
            out << "] alpha " << t->m_alpha_min << "-" << t->m_alpha_max;
            const std::pair<bool, const char*> flags[] = {
                {t->m_used, "used"},           {t->m_is_frame, "frame"},     {t->m_downscaled, "native"},
                {t->m_valid_rgb, "rgb"},       {t->m_valid_alpha_low, "alow"}, {t->m_valid_alpha_high, "ahigh"},
                {t->m_rt_alpha_scale, "ascaled"}, {t->m_was_overwritten, "overwritten"},
                {t->m_alpha_range, "arange"},
            };
            for (const auto& [on, name] : flags)
                if (on) out << " " << name;
            out << "\n";
        }
    }
    for (GSTextureCache::Source* s : SortedSources()) {
        char b[200];
        std::snprintf(b, sizeof(b), "  source %s base 0x%x bw %u %s %dx%d", Name(s->m_texture).c_str(),
                      s->Tbp(), s->Bw(), tc_psm_name(s->Format()).c_str(), s->m_unscaled_width, s->m_unscaled_height);
        out << b;
        if (s->m_region.HasEither()) {
            const GSVector4i r = s->m_region.GetRect(0, 0);
            out << " region " << (s->m_region.HasX() ? std::to_string(r.left) + "-" + std::to_string(r.right) : "*")
                << "," << (s->m_region.HasY() ? std::to_string(r.top) + "-" + std::to_string(r.bottom) : "*");
        }
        out << " pages " << s->m_pages.pages.size() << " complete " << static_cast<int>(s->m_complete_layers)
            << " age " << s->m_age;
        if (s->m_valid_alpha_minmax)
            out << " alpha " << static_cast<int>(s->m_alpha_min) << "-" << static_cast<int>(s->m_alpha_max);
        if (s->m_palette) out << " palette " << Name(s->m_palette);
        else if (s->m_palette_obj) out << " palette cpu";
        if (s->m_from_hash_cache) out << " hashed";
        if (s->m_target && s->m_from_target)
            out << " from " << (s->m_from_target->m_type == GSTextureCache::RenderTarget ? "colour " : "depth ")
                << Name(s->m_from_target->m_texture) << (s->m_target_direct ? " direct" : "");
        if (s->m_target && s->m_texture && s->m_texture->GetFormat() == GSTexture::Format::UNorm8) out << " indices";
        if (s->m_repeating) out << " repeating";
        if (s == m_cache->GetDetachedSource()) out << " detached";
        out << "\n";
    }
    std::vector<const GSTextureCache::HashCacheEntry*> entries;
    for (const auto& [key, e] : m_cache->HashCache()) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [this](auto* a, auto* b) {
        return Name(a->texture) < Name(b->texture);
    });
    for (const GSTextureCache::HashCacheEntry* e : entries)
        out << "  hash " << Name(e->texture) << " refs " << e->refcount << " age " << e->age
            << (e->valid_alpha_minmax ? " alpha " + std::to_string(e->alpha_min) + "-" + std::to_string(e->alpha_max)
                                      : std::string())
            << "\n";
    if (m_cache->PaletteCount(16) || m_cache->PaletteCount(256))
        out << "  palettes 16:" << m_cache->PaletteCount(16) << " 256:" << m_cache->PaletteCount(256) << "\n";
    for (GSTextureCache::TargetSize& s : m_cache->TargetSizes())
        out << "  size key 0x" << std::hex << s.key << std::dec << " " << s.width << "x" << s.height << " age "
            << s.age << "\n";
    out << "  memory targets " << m_cache->GetTargetMemoryUsage() << " sources " << m_cache->GetSourceMemoryUsage()
        << " hash " << m_cache->GetHashCacheMemoryUsage() << " unswizzled " << m_renderer->unswizzled;
    if (m_fake) out << " gpu held " << m_fake->HeldBytes() << " live " << m_fake->LiveBytes();
    out << (m_cache->GetTemporaryDepth() ? " tempdepth" : "") << "\n";
    return out.str();
}

std::string TcReplay::RunLine(const std::string& line) {
    const std::vector<std::string> words = split(line);
    if (words.empty()) return "";
    std::ostringstream out;
    out << "> " << line.substr(0, line.find_last_not_of(" \t\r") + 1) << "\n";
    const auto it = m_commands.find(words[0]);
    try {
        if (it == m_commands.end()) throw std::invalid_argument("unknown command " + words[0]);
        it->second(words, out);
    } catch (const std::exception& e) {
        m_failed = true;
        out << "error: " << e.what() << "\n";
        return out.str();
    }
    if (!m_quiet || words[0] == "print") out << State();
    return out.str();
}

std::string TcReplay::Run(std::istream& script) {
    std::string all;
    for (std::string line; std::getline(script, line);) all += RunLine(line);
    return all;
}
