// Which local-memory pages queued jobs write as frame or depth and read as texture, so that the GS
// thread waits for the workers only when it touches a page in a conflicting way.
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"

// Keeps per-page use counts for the queued jobs. UsePages raises them once a job has passed its
// checks and ReleasePages lowers them, at the latest from the destructor, so the renderer must
// outlive its jobs. CheckTargetPages and CheckSourcePages read the counts on behalf of the next
// draw and report whether it has to wait.
GSRendererSW::SharedData::SharedData(GSRendererSW* parent) : m_parent(parent) {}

GSRendererSW::SharedData::~SharedData() { ReleasePages(); }

// Frame uses are counted in the low 16 bits of a page's entry and depth uses in the high 16: two
// frame jobs and one depth job give 0x10002. The ranges are copied so that ReleasePages subtracts
// exactly what was added, and the flag makes a second call harmless. The source list must not
// change until the release.
void GSRendererSW::SharedData::UsePages(const GSPageRange* fb_pages, u32 fpsm, const GSPageRange* zb_pages, u32 zpsm) {
    if (m_using_pages) return;
    const GSScanlineKey sel = params.selector;
    if (fb_pages && (sel.fwrite || sel.ftest)) {
        for (u16 p : fb_pages->pages) m_parent->m_fzb_pages[p].fetch_add(1, std::memory_order_relaxed);
        m_fb_pages = *fb_pages;
    }
    if (zb_pages && (sel.zw || sel.ztest)) {
        for (u16 p : zb_pages->pages) m_parent->m_fzb_pages[p].fetch_add(0x10000, std::memory_order_relaxed);
        m_zb_pages = *zb_pages;
    }
    for (const Source* s = m_tex; s->t; ++s)
        for (u16 p : s->t->m_pages.pages) m_parent->m_tex_pages[p].fetch_add(1, std::memory_order_relaxed);
    m_fpsm = fpsm;
    m_zpsm = zpsm;
    m_using_pages = true;
}

void GSRendererSW::SharedData::ReleasePages() {
    if (!m_using_pages) return;
    for (u16 p : m_fb_pages.pages) m_parent->m_fzb_pages[p].fetch_sub(1, std::memory_order_acq_rel);
    for (u16 p : m_zb_pages.pages) m_parent->m_fzb_pages[p].fetch_sub(0x10000, std::memory_order_acq_rel);
    for (const Source* s = m_tex; s->t; ++s)
        for (u16 p : s->t->m_pages.pages) m_parent->m_tex_pages[p].fetch_sub(1, std::memory_order_acq_rel);
    m_using_pages = false;
}

bool GSRendererSW::CheckTargetPages(const GSPageRange* fb_pages, const GSPageRange* zb_pages, const GSVector4i& r) {
    // Idle workers mean no wait, but the bookkeeping below still runs because the next draw is
    // compared with it.
    const bool synced = !m_rl || m_rl->IsSynced();
    const GSDrawContext& ctx = *m_context;
    GSPageRange own_fb, own_zb;
    const bool fb_given = fb_pages != nullptr, zb_given = zb_pages != nullptr;
    // A buffer this draw leaves alone still gets a range, so that its pages are recorded as seen.
    // fb_given and zb_given keep it out of the cross-use test at the end.
    if (!fb_pages) {
        own_fb = GSPageRange(ctx.frame.bp, ctx.frame.bw, ctx.frame.psm, r);
        fb_pages = &own_fb;
    }
    if (!zb_pages) {
        own_zb = GSPageRange(ctx.depth.bp, ctx.depth.bw, ctx.depth.psm, r);
        zb_pages = &own_zb;
    }
    bool used = false;
    const void* identity = ctx.fzb;
    // New targets start the record afresh, and here a page that a queued job samples counts as a
    // conflict too.
    if (identity != m_fzb) {
        m_fzb = identity;
        m_fzb_bbox = r;
        m_fzb_cur_pages.reset();
        u32 collected = 0;
        for (const GSPageRange* range : {fb_pages, zb_pages})
            for (u16 p : range->pages) {
                m_fzb_cur_pages.set(p);
                collected |= m_fzb_pages[p].load(std::memory_order_relaxed) | m_tex_pages[p].load(std::memory_order_relaxed);
            }
        used = !synced && collected != 0;
    } else {
        const GSVector4i grown = m_fzb_bbox.runion(r);
        // With the same targets, pages are looked up again only when the drawn area grows, and
        // those already recorded are skipped.
        if (grown != m_fzb_bbox) {
            m_fzb_bbox = grown;
            u32 collected = 0;
            for (const GSPageRange* range : {fb_pages, zb_pages})
                for (u16 p : range->pages)
                    if (!m_fzb_cur_pages.test(p)) {
                        m_fzb_cur_pages.set(p);
                        collected |= m_fzb_pages[p].load(std::memory_order_relaxed);
                    }
            used = !synced && collected != 0;
        }
    }
    if (used) return true;
    if (synced) return false;
    // A page this draw writes as frame that a queued job uses as depth, or the other way round.
    if (fb_given)
        for (u16 p : fb_pages->pages)
            if (m_fzb_pages[p].load(std::memory_order_relaxed) & 0xFFFF0000u) return true;
    if (zb_given)
        for (u16 p : zb_pages->pages)
            if (m_fzb_pages[p].load(std::memory_order_relaxed) & 0x0000FFFFu) return true;
    return false;
}

bool GSRendererSW::CheckSourcePages(SharedData* data) {
    if (!m_rl || m_rl->IsSynced()) return false;
    for (const SharedData::Source* s = data->m_tex; s->t; ++s) {
        const u64 tex0 = s->t->m_TEX0;
        // The range covers the sampled rectangle, not the whole texture, so a draw does not wait
        // for writes to parts it leaves unread.
        const GSPageRange pages(static_cast<u32>(tex0) & 0x3FFF, static_cast<u32>(tex0 >> 14) & 0x3F,
                                static_cast<u32>(tex0 >> 20) & 0x3F, s->r);
        for (u16 p : pages.pages)
            if (m_fzb_pages[p].load(std::memory_order_relaxed)) return true;
    }
    return false;
}
