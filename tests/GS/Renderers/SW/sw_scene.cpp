/*
 * Builds a repeatable frame of draw jobs for the software rasterizer and reads the finished
 * picture back. The constructor does the slow work once: it fills a texture, sets up parameters
 * for the clear, the triangles and the sprites, and stores their vertices. QueueFrame then copies
 * those vertices into fresh heap jobs, so one scene can be queued repeatedly. The parameters point
 * into the scene's local memory and texture, so both must stay in place while jobs run. ReadFrame
 * is meaningful after the caller has synced the rasterizer.
 */
#include "tests/GS/Renderers/SW/sw_scene.h"

#include <algorithm>
#include <random>

namespace {

constexpr u32 kFbw = 10;
// The buffer width counts units of 64 pixels, so 10 gives the 640 of kWidth.
constexpr u64 kFrame = u64{kFbw} << 16;    // FBP 0, PSMCT32
// The colour frame takes 10 x 14 = 140 pages of 64x32 pixels, so depth starting at page 0x90 (144)
// does not overlap it.
constexpr u64 kZbuf = 0x90;                // ZBP 0x90 pages, PSMZ32

} // namespace

// Depth stays unconfigured here; a draw that uses it sets its own depth fields afterwards. The
// result refers to mem's storage, so mem must outlive it.
GSScanlineDrawParams sw_frame_params(GSLocalMemory& mem, u32 prim) {
    GSScanlineDrawParams p;
    const GSFrameDepthOffsets& o = mem.GetFrameDepthOffsets(kFrame, kZbuf);
    p.local_memory = mem.vm8();
    p.row_offsets = o.row;
    p.column_offsets = o.col;
    p.selector.prim = prim;
    p.selector.fpsm = 0;
    p.selector.fwrite = 1;
    return p;
}

GSRingHeap::SharedPtr<GSRasterizerData> make_sw_job(GSRingHeap& heap, const GSScanlineDrawParams& params,
                                                    const std::vector<GSVertexSW>& v, GSVector4i clip,
                                                    const GSVector4i* bounds) {
    auto job = heap.make_shared<GSRasterizerData>();
    const size_t size = v.size() * sizeof(GSVertexSW);
    job->buffer = static_cast<u8*>(heap.Allocate(size, 31, 0));
    job->buffer_size = size;
    job->vertices = reinterpret_cast<GSVertexSW*>(job->buffer);
    std::copy(v.begin(), v.end(), job->vertices);
    job->num_vertices = static_cast<s32>(v.size());
    job->prim_class = params.selector.prim;
    job->clip_rect = clip;
    // The box starts inside out, so the first vertex inside the clip sets both sides. The far
    // sides are exclusive: x = 10.5 gives left 10 and right 12. With no vertices the box stays
    // inverted.
    GSVector4i b{clip.right, clip.bottom, clip.left, clip.top};
    for (const auto& x : v)
        b = {std::min(b.left, int(std::floor(x.x))), std::min(b.top, int(std::floor(x.y))),
             std::max(b.right, int(std::ceil(x.x)) + 1), std::max(b.bottom, int(std::ceil(x.y)) + 1)};
    job->bounds = bounds ? *bounds : b;
    job->params = params;
    return job;
}

namespace {

GSVertexSW vertex(float x, float y, double z, float s, float t, u32 rgba) {
    GSVertexSW v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.t[0] = s;
    v.t[1] = t;
    v.t[2] = 1.0f;
    // Byte i of rgba lands in c[i], scaled by 128: 0x80 becomes 16384.
    for (int i = 0; i < 4; ++i) v.c[i] = static_cast<float>((rgba >> (8 * i)) & 0xFF) * 128.0f;
    return v;
}

} // namespace

SwScene::SwScene(int triangles, int sprites) : m_mem(std::make_unique<GSLocalMemory>()) {
    // The fixed seed repeats the scene. Sprites draw from the generator after the triangles, so
    // changing the triangle count moves them too.
    std::mt19937 rng(1234);
    m_texture.resize(256 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x) m_texture[y * 256 + x] = (x * 3) | (y * 5) << 8 | ((x ^ y) & 0xFF) << 16 | 0x80u << 24;

    // The clear: a flat sprite storing colour and depth, which takes the fill.
    m_clear = sw_frame_params(*m_mem, 3);
    m_clear.selector.zpsm = 0;
    m_clear.selector.zw = 1;
    GSVertexSW c0 = vertex(0, 0, 0, 0, 0, 0xFF402010), c1 = vertex(kWidth, kHeight, 0, 0, 0, 0xFF402010);
    c1.set_sprite_depth(0);
    m_clear_vertices = {c0, c1};

    // Textured, bilinear, Gouraud triangles with a depth test.
    m_tris = sw_frame_params(*m_mem, 2);
    auto& k = m_tris.selector;
    k.zpsm = 0;
    k.zw = 1;
    k.ztest = 1;
    k.ztst = 2;
    k.tfx = 0;
    k.tcc = 1;
    k.ltf = 1;
    k.iip = 1;
    k.tw = 5;
    // Triangle coordinates run from about -130 to 770, well outside the 256 texels, so sampling
    // depends on this wrap set-up.
    for (int i = 0; i < 8; ++i) m_tris.wrap_min[i] = 255;
    for (u32& w : m_tris.wrap_select) w = ~0u;
    // This pointer goes stale if m_texture is resized later.
    m_tris.level_base[0] = reinterpret_cast<const u8*>(m_texture.data());
    std::uniform_real_distribution<float> px(-40.0f, kWidth + 40.0f), py(-40.0f, kHeight + 40.0f), d(-90.0f, 90.0f);
    std::uniform_int_distribution<u32> col(0, 0xFFFFFF);
    for (int i = 0; i < triangles; ++i) {
        const float x = px(rng), y = py(rng);
        // Depth rises by 50 per triangle from 1000, above the cleared 0, so later triangles win
        // where they overlap earlier ones.
        const double z = 1000.0 + i * 50.0;
        std::vector<GSVertexSW> tri;
        for (int j = 0; j < 3; ++j) {
            const float vx = x + d(rng), vy = y + d(rng);
            tri.push_back(vertex(vx, vy, z, vx * 65536.0f, vy * 65536.0f, col(rng) | 0x80000000u));
        }
        m_tri_jobs.push_back(std::move(tri));
    }

    // Blended, textured sprites at integer texel coordinates.
    m_sprites = sw_frame_params(*m_mem, 3);
    auto& s = m_sprites.selector;
    s.tfx = 1;
    s.tcc = 1;
    s.fst = 1;
    s.tw = 5;
    s.abe = 1;
    s.aba = 0;
    s.abb = 1;
    s.abc = 0;
    s.abd = 1;
    s.rfb = 1;
    for (int i = 0; i < 8; ++i) m_sprites.wrap_min[i] = 255;
    for (u32& w : m_sprites.wrap_select) w = ~0u;
    m_sprites.level_base[0] = reinterpret_cast<const u8*>(m_texture.data());
    // Starting at most at (576, 384), a 64x48 sprite stays wholly inside the frame.
    std::uniform_real_distribution<float> sx(0.0f, kWidth - 64.0f), sy(0.0f, kHeight - 64.0f);
    for (int i = 0; i < sprites; ++i) {
        const float x = std::floor(sx(rng)), y = std::floor(sy(rng));
        m_sprite_vertices.push_back(vertex(x, y, 0, 0, 0, 0x80808080));
        m_sprite_vertices.push_back(vertex(x + 64, y + 48, 0, 64 * 65536.0f, 48 * 65536.0f, 0x80808080));
    }
}

void SwScene::QueueFrame(IRasterizer& r) {
    const GSVector4i clip{0, 0, kWidth, kHeight};
    // The clear must go first, since the later jobs test against its depth and blend over its
    // colour.
    r.Queue(make_sw_job(m_heap, m_clear, m_clear_vertices, clip));
    for (const auto& tri : m_tri_jobs) r.Queue(make_sw_job(m_heap, m_tris, tri, clip));
    r.Queue(make_sw_job(m_heap, m_sprites, m_sprite_vertices, clip));
}

std::vector<u32> SwScene::ReadFrame() const {
    std::vector<u32> out(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) out[y * kWidth + x] = m_mem->ReadPixelOf(PSMCT32, x, y, 0, kFbw);
    return out;
}
