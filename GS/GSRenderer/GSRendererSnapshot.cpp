// Screenshots: the pending request, the picture rendered to pixels, and the threads that save them.
#include "GS/GSRenderer/GSRenderer.h"

#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Path.h"
#include "common/image/Image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <deque>
#include <fmt/format.h>
#include <mutex>
#include <strings.h>
#include <system_error>
#include <thread>

namespace {

// The job owns everything its save thread needs, pixels included, so encoding goes on without
// reading renderer state. The key names the OSD message for both the start and the result.
struct ScreenshotSaveJob {
    std::string key;
    std::string filename;
    RGBA8Image image;
    int quality;
};

// The running save threads; each removes itself when done, the waiters join what is left.
struct ScreenshotThreads {
    // Guards the deque, which the thread that starts a save, the save threads themselves and the
    // waiter all change.
    std::mutex lock;
    std::deque<std::thread> threads;
};
ScreenshotThreads& screenshot_threads() {
    static ScreenshotThreads list;
    return list;
}

constexpr const char* kCamera = "\xef\x80\xb0 ";

// Runs on its own thread. The list lock is taken after the file is written, so a slow encode does
// not hold up other saves or the start of a new one.
void save_thread(std::unique_ptr<ScreenshotSaveJob> job) {
    const std::string name(Path::GetPathFileName(job->filename));
    if (ImageSaveToFile(job->image, job->filename.c_str(), static_cast<u8>(job->quality)))
        ImGuiManager::QueueOSDMessageString(job->key, kCamera + fmt::format("Saved screenshot to '{}'.", name), 5.0f);
    else
        ImGuiManager::QueueOSDMessageString(job->key, kCamera + fmt::format("Failed to save screenshot to '{}'.", name), 15.0f);
    ScreenshotThreads& list = screenshot_threads();
    std::lock_guard guard(list.lock);
    const auto self = std::this_thread::get_id();
    // The entry may be gone already: a waiter moves it out before joining. The loop then finds
    // nothing and the thread just ends, which releases that waiter.
    for (auto it = list.threads.begin(); it != list.threads.end(); ++it)
        if (it->get_id() == self) {
            // Destroying a joinable std::thread ends the process, so the handle is detached before
            // it is erased.
            it->detach();
            list.threads.erase(it);
            break;
        }
}

// Returns the local time as digits, or an empty string if formatting fails. Calls that fall in the
// same second get a counter so their names differ.
std::string time_stamp() {
    static std::time_t last = 0;
    static int repeat = 2;
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::tm local{};
    localtime_r(&now, &local);
    if (std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &local) == 0) return {};
    std::string out;
    // Three calls within one second give the plain stamp, then the stamp with "_(2)", then with
    // "_(3)". A new second sets the counter back to 2.
    if (now == last) out = fmt::format("{}_({})", text, repeat++);
    else {
        repeat = 2;
        out = text;
    }
    last = now;
    return out;
}

// Width over height for the saved picture. Settings other than 2, 3 and 4 use the custom ratio if
// it is positive; otherwise 1.5 for 480p and 4:3 for the rest.
float aspect_ratio(bool progressive_480) {
    switch (EmuConfig.CurrentAspectRatio) {
    case 2: return 4.0f / 3.0f;
    case 3: return 16.0f / 9.0f;
    case 4: return 10.0f / 7.0f;
    default: {
        // The option holds the bit pattern of a float, so it is reinterpreted and not converted.
        const float custom = std::bit_cast<float>(EmuConfig.CurrentCustomAspectRatio);
        return custom > 0.0f ? custom : (progressive_480 ? 1.5f : 4.0f / 3.0f);
    }
    }
}

} // namespace

// The stem carries no extension, because TakeScreenshot adds the one that fits the chosen format.
std::string GSMakeScreenshotStem() {
    const std::string stamp = time_stamp();
    return Path::CombinePath(EmuFolders::Snapshots, stamp.empty() ? std::string("screenshot") : "_" + stamp);
}

// Takes one thread at a time out of the list and joins it until the list is empty. The join
// happens outside the lock, since the finishing thread needs that lock to look for itself; holding
// it here would deadlock.
void GSWaitForScreenshotSaves() {
    ScreenshotThreads& list = screenshot_threads();
    for (;;) {
        std::thread t;
        {
            std::lock_guard guard(list.lock);
            if (list.threads.empty()) return;
            t = std::move(list.threads.front());
            list.threads.pop_front();
        }
        // A thread cannot join itself, so a call from a save thread detaches its own handle
        // instead.
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
        else if (t.joinable()) t.detach();
    }
}

// One request is held at a time; another is ignored until the first is served or cleared. A
// positive dump_frames is a countdown, a negative one runs until EndDumpFrames, and 0 asks for a
// picture alone.
void GSRenderer::QueueSnapshot(const std::string& path, s32 dump_frames) {
    if (!m_snapshot.empty()) return;
    // "a.png" gives the stem "a". A bare ".png" has four characters and would leave an empty stem,
    // which means no request, so it gets a generated name like any other path.
    if (path.size() >= 5 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0)
        m_snapshot = path.substr(0, path.size() - 4);
    else
        m_snapshot = GSMakeScreenshotStem();
    m_dump_frames = dump_frames;
}

void GSRenderer::ClearPendingSnapshot() {
    m_snapshot.clear();
    m_dump_frames = 0;
}

void GSRenderer::EndDumpFrames() {
    // An open-ended dump becomes one whose next vsync is flagged as the last. A counted dump keeps
    // its countdown.
    if (m_dump_frames < 0) m_dump_frames = 0;
}

// Starts a dump without a screenshot. StartDump reads the stem from m_snapshot, so it is set for
// that call and then cleared; left in place, it would make ServePendingSnapshot take a picture.
void GSRenderer::StartDumpNow(const std::string& stem, s32 dump_frames) {
    if (m_dump || !m_snapshot.empty() || stem.empty() || dump_frames == 0) return;
    m_snapshot = stem;
    m_dump_frames = dump_frames;
    StartDump();
    m_snapshot.clear();
}

void GSRenderer::ShowMessage(const std::string& key, const std::string& text, float duration) const {
    LogInfo("OSD [%s]: %s", key.c_str(), text.c_str());
    if (m_message_sink) m_message_sink(key, text, duration);
    else ImGuiManager::QueueOSDMessageString(key, text, duration);
}

// The call that serves a request does not run DumpVSync, so a dump started here receives its first
// vsync on the next call.
void GSRenderer::ServePendingSnapshot(u32 field) {
    if (m_snapshot.empty()) {
        DumpVSync(field);
        return;
    }
    // The resize comes first because both the dump's preview and the screenshot are rendered from
    // the current texture.
    if (GSConfig.linear_present_mode == 2 && g_gs_device && g_gs_device->GetCurrent()) {
        const GSTexture* c = g_gs_device->GetCurrent();
        if (m_real_size.x < c->GetWidth() || m_real_size.y < c->GetHeight())
            g_gs_device->Resize(m_real_size.x, m_real_size.y);
    }
    if (!m_dump && m_dump_frames != 0) StartDump();
    TakeScreenshot(m_snapshot);
    m_snapshot.clear();
}

void GSRenderer::StartDump() {
    static const u8 kNoRegs[kGSDumpRegsSize] = {};
    const u8* regs = m_regs ? m_regs : kNoRegs;
    // Freeze runs twice: the first pass yields the size, the second fills the buffer allocated
    // from it.
    GSFreezeData fd;
    Freeze(&fd, true);
    std::vector<u8> blob(static_cast<size_t>(fd.size));
    fd.data = blob.data();
    Freeze(&fd, false);
    u32 w = 0, h = 0;
    std::vector<u32> pixels;
    GSDumpScreenshot shot;
    // A failed preview leaves shot at its defaults and the dump is still created. shot only points
    // into pixels, so that vector has to stay alive through the Create call.
    if (RenderSnapshotPixels(640, 480, true, false, &w, &h, &pixels) && w && h) shot = {w, h, pixels.data()};
    // No VM boots a disc here: the dump records no serial and CRC 0.
    const GSDumpState state{fd.size, blob.data()};
    const u8 compression = GSConfig.GSDumpCompression;
    m_dump = compression == 0   ? GSDumpBase::CreateUncompressedDump(m_snapshot, "", 0, shot, state, regs)
             : compression == 1 ? GSDumpBase::CreateXzDump(m_snapshot, "", 0, shot, state, regs)
                                : GSDumpBase::CreateZstDump(m_snapshot, "", 0, shot, state, regs);
    ShowMessage("GSDump",
                fmt::format("Saving {0} GS dump {1} to '{2}'", m_dump_frames == 1 ? "single frame" : "multi-frame",
                            compression == 0   ? "with no compression"
                            : compression == 1 ? "with LZMA compression"
                                               : "with Zstandard compression",
                            Path::GetPathFileName(m_dump->FileName())),
                10.0f);
}

void GSRenderer::DumpVSync(u32 field) {
    if (!m_dump) return;
    static const u8 kNoRegs[kGSDumpRegsSize] = {};
    // With a count of 1, the first call passes false and lowers the count to 0, and the second
    // passes true. A negative count is never lowered, so it keeps passing false.
    if (m_dump->AddVSync(static_cast<int>(field), m_dump_frames == 0, m_regs ? m_regs : kNoRegs)) {
        const bool saved = m_dump->Finish();
        const std::string_view name = Path::GetPathFileName(m_dump->FileName());
        ShowMessage("GSDump", saved ? fmt::format("Saved GS dump to '{}'.", name)
                                    : fmt::format("Failed to save GS dump to '{}'.", name),
                    10.0f);
        // The reset comes last because the messages above still need the dump's file name.
        m_dump.reset();
    } else if (m_dump_frames > 0) {
        --m_dump_frames;
    }
}

// Rendering and readback happen on the calling thread; only the encoding and file write move to a
// save thread. If rendering fails, a message is shown and no job is made.
void GSRenderer::TakeScreenshot(const std::string& stem) {
    const auto fail = [this] {
        ShowMessage("GSScreenshot", std::string(kCamera) + "Failed to render/download screenshot.", 15.0f);
    };
    if (!g_gs_device || !g_gs_device->GetCurrent()) return fail();
    // Size 0 asks for the window's size, with negatives clamped before the unsigned cast. Other
    // sizes pass 0 by 0, which makes RenderSnapshotPixels start from the texture's own size; 2
    // also turns off the aspect correction.
    const u32 ww = GSConfig.ScreenshotSize == 0 ? static_cast<u32>(std::max(0, g_gs_device->GetWindowWidth())) : 0;
    const u32 wh = GSConfig.ScreenshotSize == 0 ? static_cast<u32>(std::max(0, g_gs_device->GetWindowHeight())) : 0;
    u32 w = 0, h = 0;
    std::vector<u32> pixels;
    if (!RenderSnapshotPixels(ww, wh, GSConfig.ScreenshotSize != 2, true, &w, &h, &pixels)) return fail();
    static constexpr const char* kExt[] = {"png", "jpg", "webp"};
    auto job = std::make_unique<ScreenshotSaveJob>();
    // Format values above 2 are clamped to the last entry, so the index stays inside the table.
    job->filename = fmt::format("{}.{}", stem, kExt[std::min<u8>(GSConfig.ScreenshotFormat, 2)]);
    job->image.SetPixels(w, h, std::move(pixels));
    job->key = fmt::format("GSScreenshot_{}", job->filename);
    job->quality = GSConfig.ScreenshotQuality;
    const std::string name(Path::GetPathFileName(job->filename));
    ShowMessage(job->key, kCamera + fmt::format("Saving screenshot to '{}'.", name), 60.0f);
    // The job is moved into the thread below, so the key needed by the catch block is copied
    // beforehand.
    const std::string key = job->key;
    ScreenshotThreads& list = screenshot_threads();
    // Held across emplace_back, so a thread that finishes at once has to wait until its own entry
    // is in the list.
    std::lock_guard guard(list.lock);
    try {
        list.threads.emplace_back(save_thread, std::move(job));
    } catch (const std::system_error&) {
        // A thread that cannot start must not throw through the library's exports.
        ShowMessage(key, kCamera + fmt::format("Failed to save screenshot to '{}'.", name), 15.0f);
    }
}

// Stretches the current texture into a temporary target, reads it back and returns packed 4-byte
// pixels. On failure both sizes are 0 and pixels is empty. A zero width or height selects the
// texture's size in place of a bounding box.
bool GSRenderer::RenderSnapshotPixels(u32 width, u32 height, bool apply_aspect, bool crop_borders, u32* out_width,
                                      u32* out_height, std::vector<u32>* pixels) {
    const auto failed = [&] {
        *out_width = 0;
        *out_height = 0;
        pixels->clear();
        return false;
    };
    GSTexture* current = g_gs_device ? g_gs_device->GetCurrent() : nullptr;
    if (!current) return failed();
    GSVector4i src;
    GSVector4 uv;
    CroppedSource(*current, src, uv);
    const bool p480 = GetVideoMode() == 4;
    int pw, ph;
    if (width != 0 && height != 0) {
        const GSVector4 r = GSComputeDisplayRect(static_cast<int>(width), static_cast<int>(height), src,
                                                 {current->GetWidth(), current->GetHeight()}, false, p480);
        pw = static_cast<int>(r.z - r.x);
        ph = static_cast<int>(r.w - r.y);
    } else if (apply_aspect) {
        // Only one side grows, so no source lines or columns are dropped. At 4:3, 512x448 becomes
        // 597x448, while 640x448 becomes 640x480.
        const float ratio = aspect_ratio(p480);
        float w = static_cast<float>(current->GetWidth()), h = static_cast<float>(current->GetHeight());
        if (w / h < ratio) w = ratio * h;
        else h = w / ratio;
        pw = static_cast<int>(w);
        ph = static_cast<int>(h);
    } else {
        pw = current->GetWidth();
        ph = current->GetHeight();
    }
    // Without cropping, the output is at least the requested box, and the max keeps it from being
    // smaller than the picture copied into it.
    const u32 iw = crop_borders ? static_cast<u32>(pw) : std::max(width, static_cast<u32>(pw));
    const u32 ih = crop_borders ? static_cast<u32>(ph) : std::max(height, static_cast<u32>(ph));
    GSTexture* rt = g_gs_device->CreateRenderTarget(pw, ph, GSTexture::Format::Color, false);
    std::unique_ptr<GSDownloadTexture> dl(rt ? g_gs_device->CreateDownloadTexture(pw, ph, GSTexture::Format::Color) : nullptr);
    if (!rt || !dl) {
        // The target belongs to the device, so each exit from here on hands it back through
        // Recycle; the download texture is freed by its unique_ptr.
        if (rt) g_gs_device->Recycle(rt);
        return failed();
    }
    g_gs_device->StretchRect(current, uv, rt, GSVector4(0, 0, pw, ph), ShaderConvert::TRANSPARENCY_FILTER, true);
    const GSVector4i whole{0, 0, pw, ph};
    dl->CopyFromTexture(whole, rt, whole, 0);
    dl->Flush();
    if (!dl->Map(whole)) {
        g_gs_device->Recycle(rt);
        return failed();
    }
    pixels->assign(static_cast<size_t>(iw) * ih, 0);
    // Centres the picture in the zero-filled output: 640x360 in a 640x480 box gives oy = 60. When
    // cropping, both offsets are 0.
    const u32 ox = (iw - pw) / 2, oy = (ih - ph) / 2;
    // Copied row by row because the mapped pitch can differ from the packed output width.
    for (int y = 0; y < ph; ++y)
        std::memcpy(pixels->data() + static_cast<size_t>(oy + y) * iw + ox, dl->GetMapPointer() + static_cast<size_t>(y) * dl->GetMapPitch(),
                    static_cast<size_t>(pw) * 4);
    g_gs_device->Recycle(rt);
    *out_width = iw;
    *out_height = ih;
    return true;
}
