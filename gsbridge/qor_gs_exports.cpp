// The exported bridge: argument checks, a little bridge state, the owner-thread rule and the
// floating-point control word around every call into the GS core.
#include "gsbridge/qor_gs_exports.h"

#include "GS/GS/GS.h"
#include "GS/GSCapture/GSCapture.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"
#include "GS/Renderers/SW/JIT/GSCodeReserve.h"
#include "gsbridge/bridge_environment.h"
#include "gsbridge/bridge_log.h"
#include "gsbridge/bridge_performance.h"
#include "common/ScopedMXCSR.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/INISettingsInterface.h"
#include "common/Path.h"
#include "common/SettingsWrapper.h"
#include "core/ImGui/ImGuiCoreHooks.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMSpeed.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/state/R5900.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern "C" {
// Drivers for machines with two GPUs look for these two exported names; the value 1 asks for the
// faster GPU.
QOR_GS_EXPORT uint32_t NvOptimusEnablement = 1;
QOR_GS_EXPORT uint32_t AmdPowerXpressRequestHighPerformance = 1;
QOR_GS_EXPORT void* EEmem = nullptr;
QOR_GS_EXPORT void* IOPmem = nullptr;
QOR_GS_EXPORT void* VUmem = nullptr;
}

namespace {

constexpr size_t kPrivBlockSize = 8192;
// Byte offset in the register block for each entry of GSBridgePrivRegs::regs, in the same order.
// Entry 15 goes to 0x1000 and entry 18 to 0x1080, so table and struct must change together.
constexpr u32 kPrivOffsets[19] = {0x0000, 0x0010, 0x0020, 0x0030, 0x0040, 0x0050, 0x0060, 0x0070, 0x0080, 0x0090,
                                  0x00A0, 0x00B0, 0x00C0, 0x00D0, 0x00E0, 0x1000, 0x1010, 0x1040, 0x1080};
constexpr int kCsr = 15, kSiglblid = 18, kPmode = 0;
constexpr const char* kGameSerial = "QRVX-31804";

// The alignment makes a vector of these start on a 16-byte boundary, which a vector of plain bytes
// does not promise. The GIF staging copy relies on it.
struct alignas(16) Quadword {
    u8 bytes[16];
};

// One instance lives for the whole process. Texture and aspect choices outlast a close and apply
// to the next open; the signal values and display_seen start afresh with each open.
struct BridgeState {
    std::atomic<bool> opened{false};
    // Meaningful only while opened is true.
    std::thread::id owner_thread;
    bool has_window = false;
    // Read by qor_gs_read_signals on any thread.
    std::atomic<u64> last_csr{0}, last_siglblid{0};
    // Set by the first vsync whose PMODE has either of its two low bits set; snapshots are refused
    // until then.
    bool display_seen = false;
    // Bit 0 loads replacement textures, bit 1 dumps the replaceable ones.
    u32 texture_flags = 0;
    std::string textures_folder;
    u8 aspect_code = 2;
    std::vector<Quadword> gif_staging;
    std::vector<u8> fifo_staging;
    // Allocated once and handed to GSopen on each open. Vsyncs write the registers into this same
    // memory, so it must not move or be freed while the GS is open.
    GSAlignedBytes priv_block = GSAllocateAligned(kPrivBlockSize);
};

BridgeState& bridge() {
    static BridgeState s;
    return s;
}

// The host's sound on its way to a capture: whole packets only, the rest kept for the next call. Fed on the
// sound thread, so it has its own lock beside the capture's.
struct CaptureSound {
    std::mutex lock;
    // Set by the first audio call and not cleared afterwards; it tells a starting capture whether
    // the host feeds sound at all.
    std::atomic<bool> fed{false};
    // Two interleaved floats per frame, so frame i sits at i * 2 and i * 2 + 1.
    float packet[GSCapture::kAudioPacketFrames * 2] = {};
    // Counted in frames, not floats; it stays below a full packet between calls.
    u32 filled = 0;
};

CaptureSound& capture_sound() {
    static CaptureSound s;
    return s;
}

// The core's MXCSR for the call, the caller's given back afterwards.
using CoreFpMode = ScopedMXCSR;

// Not open or another thread: logs the standard refusal; true when the call may go on.
bool usable(const char* name) {
    BridgeState& b = bridge();
    // The open flag is tested before owner_thread, matching qor_gs_open, which writes the thread
    // id first and the flag last.
    if (!b.opened) {
        bridge_log_limited("%s: the GS is not open%s", name, "");
        return false;
    }
    if (b.owner_thread != std::this_thread::get_id()) {
        bridge_log_limited("%s: called from a thread other than the one that opened the GS%s", name, "");
        return false;
    }
    return true;
}

template <typename T> bool grow(std::vector<T>& v, size_t need) {
    // Grows by at least half to spare repeated allocations: from capacity 100, a need of 101
    // reserves 150 and a need of 400 reserves 400. Running out of memory throws, so callers catch
    // bad_alloc.
    if (need > v.capacity()) v.reserve(std::max(need, v.capacity() + v.capacity() / 2));
    v.resize(need);
    return true;
}

const char* check_options(const GSBridgeOptions& o, u32 upscale, char* reason, size_t n) {
    // The first failed test decides the reason, and a null result means the options are usable.
    // With window_type 0 the handles and size are not looked at; the upscale range holds for the
    // software renderer too.
    if (o.renderer >= 2) std::snprintf(reason, n, "invalid renderer %u (0 = Vulkan, 1 = software)", o.renderer);
    else if (upscale < 1 || upscale > 8) std::snprintf(reason, n, "invalid upscale %u (valid 1..%d)", upscale, 8);
    else if (o.window_type >= 4) std::snprintf(reason, n, "invalid window_type %u", o.window_type);
    else if (o.window_type == 0) return nullptr;
    else if (!o.native_window) std::snprintf(reason, n, "window_type is set but native_window is NULL");
    else if ((o.window_type == 1 || o.window_type == 2) && !o.native_display)
        std::snprintf(reason, n, "X11 and Wayland windows need native_display");
    else if (o.width <= 0 || o.height <= 0) std::snprintf(reason, n, "window width and height must be positive");
    else return nullptr;
    return reason;
}

// The GS options of the settings file in the data root ("inis/ZAMRIX.ini"), when there is one: the
// on-screen display's switches and positions among them. The host's own options are set over them.
void load_gs_settings(ZamrixConfig::GSOptions& config) {
    const std::string path = Path::CombinePath(EmuFolders::Settings, "ZAMRIX.ini");
    // Without the file the caller's config stays as it was, and an unreadable file is logged but
    // does not stop the open.
    if (!FileSystem::FileExists(path.c_str())) return;
    INISettingsInterface ini(path);
    if (!ini.Load()) {
        bridge_log_limited("%s: cannot read %s", "qor_gs_open", path.c_str());
        return;
    }
    SettingsLoadWrapper wrap(ini);
    config.LoadSave(wrap);
}

u64 load_u64(const void* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}

} // namespace

extern "C" {

int qor_gs_version(void) { return 1; }

// Returns 0, or -1 when already open, -2 for bad options, -3 when the environment cannot be set up
// and -4 when the core fails to open. The calling thread becomes the owner, and later calls that
// need the core must come from it.
int qor_gs_open(const GSBridgeOptions* opts, char* err, int32_t err_len) {
    if (err && err_len > 0) err[0] = 0;
    BridgeState& b = bridge();
    if (b.opened) return bridge_set_error(err, err_len, -1, "qor_gs_open: the GS is already open");
    GSBridgeOptions o{};
    if (opts) o = *opts;
    // An upscale of 0 stands for 1; this has to precede the check, which refuses 0.
    if (o.upscale == 0) o.upscale = 1;
    char reason[256];
    if (const char* why = check_options(o, o.upscale, reason, sizeof reason))
        return bridge_set_error(err, err_len, -2, "qor_gs_open: %s", why);
    std::string env_error;
    if (!bridge_setup_environment(env_error))
        return bridge_set_error(err, err_len, -3, "qor_gs_open: %s", env_error.c_str());

    const bool window = o.window_type != 0;
    if (window) {
        RenderWindowInfo wi;
        // The option check leaves only 1, 2 and 3 here, so the last branch is type 2, Wayland.
        wi.type = o.window_type == 3 ? RenderWindowInfo::Type::Win32
                  : o.window_type == 1 ? RenderWindowInfo::Type::X11 : RenderWindowInfo::Type::Wayland;
        wi.display_connection = o.window_type == 3 ? nullptr : o.native_display;
        wi.window_handle = o.native_window;
        wi.surface_width = static_cast<u32>(o.width);
        wi.surface_height = static_cast<u32>(o.height);
        // Host::GetRenderWindowInfo hands this record to the core, so it must be in place before
        // GSopen.
        bridge_store_window(wi);
    } else {
        bridge_store_window(std::nullopt);
    }
    // Clears old text so that a message taken after a failed GSopen belongs to this attempt.
    bridge_clear_last_error();
    const bool software = o.renderer == 1;
    ZamrixConfig::GSOptions config;
    // The file is read first because the assignments below must win over it.
    load_gs_settings(config);
    // Without a window vsync stays off, whatever the caller asked for.
    config.VsyncEnable = o.vsync != 0 && window;
    config.Renderer = software ? 13 : 14;
    // The software renderer ignores the requested factor: upscale 4 gives 1.0 there and 4.0 with
    // Vulkan.
    config.upscale_multiplier = software ? 1.0f : static_cast<float>(o.upscale);
    config.AspectRatio = b.aspect_code;
    GSTextureReplacements::SetGameSerial(!software && b.texture_flags != 0 ? kGameSerial : "");
    if (!software && b.texture_flags != 0) {
        EmuFolders::Textures = b.textures_folder;
        // Flags 1 loads, 2 dumps and 3 does both. Only dumping needs the folder created, and a
        // failure there is logged while the open continues.
        config.LoadTextureReplacements = b.texture_flags & 1;
        config.DumpReplaceableTextures = (b.texture_flags >> 1) & 1;
        config.LoadTextureReplacementsAsync = true;
        if ((b.texture_flags & 2) && !FileSystem::EnsureDirectoryExists(b.textures_folder.c_str(), true))
            bridge_log_limited("%s: cannot create %s", "qor_gs_open", b.textures_folder.c_str());
    }
    EmuConfig.CurrentAspectRatio = b.aspect_code;
    // Registers left from an earlier session are wiped before the core receives the block.
    std::memset(b.priv_block.get(), 0, kPrivBlockSize);
    b.last_csr = 0;
    b.last_siglblid = 0;
    b.display_seen = false;
    bool ok;
    {
        // The inner scope gives the caller back its floating-point mode before the result is
        // handled.
        CoreFpMode fp;
        try {
            ok = GSopen(config, software ? 13 : 14, b.priv_block.get(), config.VsyncEnable ? 1 : 0, false);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        // Undoes what was set up so far: the core, the stored window and the cache lock. As opened
        // was never set, the caller may try again.
        GSclose();
        bridge_store_window(std::nullopt);
        bridge_release_cache();
        const std::string last = bridge_take_last_error();
        return bridge_set_error(err, err_len, -4, "qor_gs_open: the GS could not be opened (%s)%s%s",
                                software ? "software" : "Vulkan", last.empty() ? "" : ": ", last.c_str());
    }
    // The EE core is linked in but never run here: its register record starts as at a reset.
    EeCpuReset();
    intSelect();
    b.owner_thread = std::this_thread::get_id();
    b.has_window = window;
    GSBridge::StartPerformanceMetrics();
    // The game qor runs is the machine the overlays speak of: running at its normal speed while the GS is open.
    VMManager::Internal::SetStateDirectly(VMState::Running);
    VMManager::UpdateTargetSpeed();
    ImGuiManager::InstallCoreHooks();
    // Set last: another thread that sees true also sees the owner_thread written above, and no
    // call is let in before the hooks are installed.
    b.opened = true;
    return 0;
}

void qor_gs_close(void) {
    BridgeState& b = bridge();
    // Closing twice, or without an open, is silent; closing from a foreign thread is logged and
    // leaves the GS open.
    if (!b.opened) return;
    if (!usable("qor_gs_close")) return;
    // The totals are logged first because they are read from the renderer, which GSclose takes
    // down. The casts pick the line that fits the renderer in use.
    if (auto* r = dynamic_cast<GSRendererRecording*>(g_gs_renderer.get()))
        bridge_log("recording renderer: %zu draws over %llu fields", r->Draws().size(),
                   static_cast<unsigned long long>(r->Fields()));
    if (auto* r = dynamic_cast<GSRendererSW*>(g_gs_renderer.get())) {
        r->Sync(0);
        bridge_log("software renderer: %llu draws, %.0f pixels over %llu fields",
                   static_cast<unsigned long long>(r->m_draw_count), r->PixelTotal(),
                   static_cast<unsigned long long>(r->Fields()));
    }
    if (auto* r = dynamic_cast<GSRendererHW*>(g_gs_renderer.get()))
        bridge_log("hardware renderer: %llu draws, %llu to the device over %llu fields",
                   static_cast<unsigned long long>(r->m_draw_count), static_cast<unsigned long long>(r->SubmittedDraws()),
                   static_cast<unsigned long long>(r->Fields()));
    // The hooks come off before GSclose, so teardown cannot call back into the statistics or the
    // overlay.
    GSBridge::StopPerformanceMetrics();
    GSBridge::SetPerformanceStatsEnabled(false);
    ImGuiManager::RemoveCoreHooks();
    VMManager::Internal::SetStateDirectly(VMState::None);
    {
        CoreFpMode fp;
        GSclose();
    }
    // The renderer and its function maps are gone: nothing can run the generated code any more.
    GSCodeReserve::FreeCodeMemory();
    bridge_release_cache();
    bridge_store_window(std::nullopt);
    b.opened = false;
    b.has_window = false;
    b.display_seen = false;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<Quadword>().swap(b.gif_staging);
    std::vector<u8>().swap(b.fifo_staging);
}

void qor_gs_reset(void) {
    if (!usable("qor_gs_reset")) return;
    CoreFpMode fp;
    GSreset(false);
}

// Feeds whole 16-byte quadwords to the core through GIF path 1, 2 or 3. Bad arguments are logged
// and dropped, as there is no return value; an empty transfer is silently accepted.
void qor_gs_gif_transfer(uint32_t path, const void* data, uint32_t bytes) {
    static constexpr const char* kName = "qor_gs_gif_transfer";
    if (!usable(kName)) return;
    if (path < 1 || path > 3) {
        bridge_log_limited("%s: invalid GIF path %u", kName, path);
        return;
    }
    if (bytes == 0) return;
    if (!data) {
        bridge_log_limited("%s: %s", kName, "NULL data");
        return;
    }
    if (bytes % 16) {
        bridge_log_limited("%s: %s", kName, "size is not a multiple of 16");
        return;
    }
    const u8* p = static_cast<const u8*>(data);
    // Data off a 16-byte boundary is copied to the aligned staging buffer first: 48 bytes at an
    // odd address become 3 quadwords there. Aligned data goes to the core without a copy.
    if (reinterpret_cast<uintptr_t>(p) % 16) {
        BridgeState& b = bridge();
        try {
            grow(b.gif_staging, bytes / 16);
        } catch (const std::bad_alloc&) {
            bridge_log_limited("%s: %s", kName, "out of memory for the staging copy");
            return;
        }
        std::memcpy(b.gif_staging.data(), p, bytes);
        p = b.gif_staging.data()->bytes;
    }
    CoreFpMode fp;
    try {
        GSgifTransfer(p, bytes / 16);
    } catch (const std::bad_alloc&) {
        bridge_log_limited("%s: %s", kName, "out of memory");
    }
}

// Publishes the caller's registers to the block shared with the core, then runs the vsync. The
// registers must be in place first, since the core works from that block.
void qor_gs_vsync(const GSBridgePrivRegs* priv_regs, uint32_t field) {
    static constexpr const char* kName = "qor_gs_vsync";
    if (!usable(kName)) return;
    if (!priv_regs) {
        bridge_log_limited("%s: %s", kName, "NULL priv_regs");
        return;
    }
    BridgeState& b = bridge();
    for (int i = 0; i < 19; ++i) std::memcpy(b.priv_block.get() + kPrivOffsets[i], &priv_regs->regs[i], 8);
    // Bit 13 of CSR is replaced by the field: 0x2000 with field 0 becomes 0, and 0 with field 1
    // becomes 0x2000. This value then overwrites the raw CSR copied by the loop.
    const u64 csr = (priv_regs->regs[kCsr] & ~(1ull << 13)) + (static_cast<u64>(field & 1) << 13);
    std::memcpy(b.priv_block.get() + kPrivOffsets[kCsr], &csr, 8);
    // Relaxed order is enough for each value alone, but a reader on another thread may pair a new
    // CSR with the previous SIGLBLID.
    b.last_csr.store(csr, std::memory_order_relaxed);
    b.last_siglblid.store(priv_regs->regs[kSiglblid], std::memory_order_relaxed);
    if (priv_regs->regs[kPmode] & 3) b.display_seen = true;
    CoreFpMode fp;
    // The core gets the opposite of the caller's field bit: field 1 passes 0 and field 0 passes 1.
    GSvsync((field & 1) ^ 1, true);
}

// May be called from any thread, so it skips the owner check. Either pointer may be null, and a
// closed GS reads as zero.
void qor_gs_read_signals(uint64_t* csr, uint64_t* siglblid) {
    BridgeState& b = bridge();
    const bool open = b.opened;
    if (csr) *csr = open ? b.last_csr.load(std::memory_order_relaxed) : 0;
    if (siglblid) *siglblid = open ? b.last_siglblid.load(std::memory_order_relaxed) : 0;
}

uint32_t qor_gs_read_fifo(void* dst, uint32_t bytes) {
    static constexpr const char* kName = "qor_gs_read_fifo";
    if (!usable(kName)) return 0;
    if (!dst || bytes == 0 || bytes % 16) {
        bridge_log_limited("%s: %s", kName, "bad arguments (dst NULL or bytes not a non-zero multiple of 16)");
        return 0;
    }
    // The core is asked for data only while the transfer direction is GS to CPU; otherwise dst
    // stays untouched and the result is 0.
    if (!g_gs_renderer || (g_gs_renderer->m_env.TRXDIR & 3) != 1) {
        bridge_log_limited("%s: %s", kName, "no GS to CPU transfer is active (TRXDIR.XDIR != 1)");
        return 0;
    }
    BridgeState& b = bridge();
    try {
        grow(b.fifo_staging, static_cast<size_t>(bytes) + 16);
    } catch (const std::bad_alloc&) {
        bridge_log_limited("%s: %s", kName, "out of memory for the staging copy");
        return 0;
    }
    // Cleared first, so bytes the core does not write reach dst as zeros and not as remains of an
    // earlier read.
    std::memset(b.fifo_staging.data(), 0, bytes);
    u32 delivered;
    {
        CoreFpMode fp;
        const int before = g_gs_renderer->m_tr.end;
        GSreadFIFO(b.fifo_staging.data(), bytes / 16);
        // Delivered is how far the transfer position moved, held between 0 and bytes. If it goes
        // from 64 to 96 on a 64-byte request, 32 is returned although all 64 bytes are copied to
        // dst.
        delivered = static_cast<u32>(std::max(0, g_gs_renderer->m_tr.end - before));
        // The first read of a transfer starts counting from zero.
        if (delivered > bytes) delivered = bytes;
    }
    std::memcpy(dst, b.fifo_staging.data(), bytes);
    if (delivered < bytes)
        bridge_log_limited("%s: the transfer held %u of %u bytes; the rest is zero", kName, delivered, bytes);
    return delivered;
}

// Returns 0, or -1 when the call is not allowed, -2 for missing or tiny data, -3 for a version
// outside 1 to 9 and -4 when the core rejects the state.
int qor_gs_load_state(const void* data, uint32_t size) {
    static constexpr const char* kName = "qor_gs_load_state";
    if (!usable(kName)) return -1;
    if (!data || size < 4) {
        bridge_log_limited("%s: %s", kName, "NULL data or fewer than 4 bytes");
        return -2;
    }
    const u32 version = static_cast<u32>(load_u64(data) & 0xFFFFFFFF);
    if (version < 1 || version > 9) {
        bridge_log_limited("%s: %s", kName, "unknown state version");
        return -3;
    }
    // The size field is signed, so larger sizes are capped at 0x7FFFFFFF.
    GSFreezeData fd{static_cast<s32>(std::min<u32>(size, 0x7FFFFFFF)), const_cast<u8*>(static_cast<const u8*>(data))};
    CoreFpMode fp;
    if (GSfreeze(0, &fd) != 0) {
        bridge_log_limited("%s: %s", kName, "the GS rejected the state (too short for its version?)");
        return -4;
    }
    return 0;
}

// Meant to be called twice: a null buf returns the size needed, then a buffer of at least that
// size receives the state. The result is the state's size, or negative on failure.
int qor_gs_save_state(void* buf, int32_t capacity) {
    static constexpr const char* kName = "qor_gs_save_state";
    if (!usable(kName)) return -1;
    CoreFpMode fp;
    GSFreezeData fd;
    GSfreeze(2, &fd);
    if (!buf) return fd.size;
    if (fd.size > capacity) {
        bridge_log_limited("%s: %s", kName, "buffer smaller than the state");
        return -2;
    }
    // Reads the texture cache back before the state is written, and only once the buffer is known
    // to be large enough.
    g_gs_renderer->ReadbackTextureCache();
    fd.data = static_cast<u8*>(buf);
    if (GSfreeze(1, &fd) != 0) return -3;
    return fd.size;
}

// Returns -2 while there is no picture and -3 when dst is missing or too small.
int qor_gs_snapshot_rgba(uint8_t* dst, uint32_t* width, uint32_t* height, int32_t capacity) {
    if (!usable("qor_gs_snapshot_rgba")) return -1;
    BridgeState& b = bridge();
    if (!b.display_seen) return -2;
    u32 w = 0, h = 0;
    std::vector<u32> pixels;
    {
        CoreFpMode fp;
        if (!GSSaveSnapshotToMemory(0, 0, false, true, &w, &h, &pixels) || w == 0 || h == 0) return -2;
    }
    // The size is reported before the buffer is judged, so a call with a null dst learns it: 640
    // by 448 needs 1146880 bytes.
    if (width) *width = w;
    if (height) *height = h;
    if (!dst || capacity < 0) return -3;
    // The cast comes first so that the whole product is computed in 64 bits.
    const u64 need = static_cast<u64>(w) * h * 4;
    if (need > static_cast<u64>(capacity)) return -3;
    std::memcpy(dst, pixels.data(), need);
    // Bytes 3, 7, 11 and so on are alpha; the picture is made fully opaque.
    for (u64 i = 3; i < need; i += 4) dst[i] = 255;
    return 0;
}

void qor_gs_resize(int32_t width, int32_t height) {
    static constexpr const char* kName = "qor_gs_resize";
    if (!usable(kName)) return;
    // Without a window there is nothing to resize, so the call is ignored without a message.
    if (!bridge().has_window) return;
    if (width <= 0 || height <= 0) {
        bridge_log_limited("%s: %s", kName, "width and height must be positive");
        return;
    }
    CoreFpMode fp;
    GSResizeDisplayWindow(width, height, 1.0f);
}

// Reports refusals only through its codes: -1 for the buffer, -2 when not open, -3 for a foreign
// thread. Longer text is cut to len - 1 bytes and terminated.
int qor_gs_device_info(char* buf, int32_t len) {
    if (!buf || len <= 0) return -1;
    buf[0] = 0;
    BridgeState& b = bridge();
    if (!b.opened) return -2;
    if (b.owner_thread != std::this_thread::get_id()) return -3;
    // Both renderers present through the Vulkan device when the GS has a window.
    const bool vulkan = g_gs_device && g_gs_device->GetRenderAPI() == RenderAPI::Vulkan;
    const std::string text =
        vulkan ? FormatVulkanDeviceInfo(GSDeviceVK::GetAdapterList(), g_gs_device->GetAdapterName()) : "software";
    const size_t n = std::min(text.size(), static_cast<size_t>(len) - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
    return 0;
}

// Stores the choice for the next open, which is why it is refused while the GS is open. Flags 0
// switches textures off and forgets the folder.
int qor_gs_set_textures(const char* folder, uint32_t flags) {
    BridgeState& b = bridge();
    if (b.opened) return bridge_set_error(nullptr, 0, -1, "qor_gs_set_textures: the GS is already open");
    if (flags >= 4) return bridge_set_error(nullptr, 0, -2, "qor_gs_set_textures: unknown flags 0x%x", flags);
    const std::string f = folder ? folder : "";
    if (flags != 0 && f.empty()) return bridge_set_error(nullptr, 0, -3, "qor_gs_set_textures: no textures folder");
    b.textures_folder = flags ? f : std::string();
    b.texture_flags = flags;
    return 0;
}

int qor_gs_set_aspect(int32_t value) {
    // As unsigned, a negative value becomes huge, so one comparison leaves only 0 and 1; these map
    // to the codes 2 and 3.
    if (static_cast<u32>(value) >= 2)
        return bridge_set_error(nullptr, 0, -1, "qor_gs_set_aspect: unknown value %d", value);
    BridgeState& b = bridge();
    b.aspect_code = value == 1 ? 3 : 2;
    if (b.opened) {
        if (b.owner_thread != std::this_thread::get_id())
            return bridge_set_error(nullptr, 0, -2, "qor_gs_set_aspect: called from a thread other than the one that opened the GS");
        // An open GS takes the new aspect at once; otherwise qor_gs_open applies the stored code.
        GSConfig.AspectRatio = b.aspect_code;
        EmuConfig.CurrentAspectRatio = b.aspect_code;
    }
    return 0;
}

int qor_gs_queue_dump(const char* stem, uint32_t frames) {
    static constexpr const char* kName = "qor_gs_queue_dump";
    if (!usable(kName)) return -1;
    // The upper limit keeps the frame count positive when it is cast to a signed number below.
    if (!stem || !*stem || frames == 0 || frames > 0x7FFFFFFFu)
        return bridge_set_error(nullptr, 0, -2, "%s: needs a file stem and at least one frame", kName);
    // Only one request may wait at a time, whether a screenshot or a dump.
    if (!g_gs_renderer || g_gs_renderer->IsDumping() || !g_gs_renderer->QueuedSnapshotPath().empty())
        return bridge_set_error(nullptr, 0, -3, "%s: a screenshot or GS dump is already pending", kName);
    CoreFpMode fp;
    // Before the first field a program may already have drawn its picture: record from now.
    if (g_gs_renderer->Fields() == 0) g_gs_renderer->StartDumpNow(stem, static_cast<s32>(frames));
    // The renderer takes a name ending in .png as its stem.
    else GSQueueSnapshot(std::string(stem) + ".png", static_cast<s32>(frames));
    return 0;
}

int qor_gs_queue_osd_message(const char* key, const char* text, float seconds) {
    static constexpr const char* kName = "qor_gs_queue_osd_message";
    if (!usable(kName)) return -1;
    // Written as a negated test so that a NaN duration is refused too.
    if (!text || !(seconds > 0.0f))
        return bridge_set_error(nullptr, 0, -2, "%s: needs a text and a duration above 0", kName);
    ImGuiManager::QueueOSDMessageString(key ? key : "", text, seconds);
    return 0;
}

int qor_gs_queue_capture(const char* stem, uint32_t frames) {
    static constexpr const char* kName = "qor_gs_queue_capture";
    if (!usable(kName)) return -1;
    if (!stem || !*stem || frames == 0)
        return bridge_set_error(nullptr, 0, -2, "%s: needs a file stem and at least one frame", kName);
    if (!g_gs_renderer || GSCapture::IsCapturing())
        return bridge_set_error(nullptr, 0, -3, "%s: a capture is already running", kName);
    CoreFpMode fp;
    const std::string file = std::string(stem) + "." + GSConfig.CaptureContainer;
    // Without a host that feeds its sound the file would hold an empty sound stream.
    const bool audio = EmuConfig.GS.EnableAudioCapture;
    // The setting is changed only around BeginCapture and put back before the result is checked,
    // so a failed start leaves it as it was.
    EmuConfig.GS.EnableAudioCapture = audio && capture_sound().fed.load();
    {
        std::lock_guard guard(capture_sound().lock);
        // Drops sound left over from an earlier capture; the lock is needed because the sound
        // thread may be filling the packet.
        capture_sound().filled = 0;
    }
    const bool started = g_gs_renderer->BeginCapture(file, {0, 0});
    EmuConfig.GS.EnableAudioCapture = audio;
    if (!started)
        return bridge_set_error(nullptr, 0, -4, "%s: the capture to '%s' could not start", kName, file.c_str());
    g_gs_renderer->EndCaptureAfter(frames);
    return 0;
}

uint32_t qor_gs_queue_capture_audio(const float* frames, uint32_t count) {
    CaptureSound& c = capture_sound();
    // Marked before the checks, so calls made while nothing is being captured still let the next
    // capture have a sound stream.
    c.fed = true;
    if (!frames || count == 0 || !bridge().opened || !GSCapture::SPU2CaptureActive()) return 0;
    std::lock_guard guard(c.lock);
    for (uint32_t i = 0; i < count; ++i) {
        c.packet[c.filled * 2] = frames[i * 2];
        c.packet[c.filled * 2 + 1] = frames[i * 2 + 1];
        // If a packet held 4 frames, calls with 3 and then 6 frames would send two packets and
        // keep 1 frame for later.
        if (++c.filled == GSCapture::kAudioPacketFrames) {
            GSCapture::QueueAudioPacket(c.packet);
            c.filled = 0;
        }
    }
    return count;
}

int qor_gs_performance(int32_t enable, GSBridgePerformance* out) {
    if (!usable("qor_gs_performance")) return -1;
    // Switched before reading: the call that turns statistics on gets zeros, and the one that
    // turns them off gets the final sums.
    GSBridge::SetPerformanceStatsEnabled(enable != 0);
    if (out) *out = GSBridge::GetPerformanceStats();
    return 0;
}

} // extern "C"
