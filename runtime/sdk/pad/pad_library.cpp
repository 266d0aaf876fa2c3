// The pad library on the host's pad slots: one record per port and slot, the 32-byte pad data the game reads,
// mode commands that complete at once (busy for one state query), and actuator bytes turned into motor values.
#include "runtime/sdk/pad/pad_handlers.h"

#include "runtime/core/pad_input_provider.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace ee_ctx;
using qor_runtime::PadInputState;

namespace ps2_stubs {

namespace {

// scePadPortClose restores these bytes, and PadPortRecord::actAlign starts from the same values,
// so the two must change together. With them, byte 0 drives the small motor, byte 1 the large one,
// and the 0xFF bytes drive neither.
constexpr uint8_t kDefaultAlign[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
// scePadGetState also answers 0, for a bad port or slot and for an open pad that is not connected.
constexpr int32_t kStateStable = 6, kStateBusy = 5, kStateClosed = 99;
// The pad data byte of each button's pressure, by button bit; 0 for buttons without one.
constexpr uint8_t kPressureByte[16] = {0, 0, 0, 0, 10, 8, 11, 9, 18, 19, 16, 17, 12, 13, 14, 15};

// Holds what the guest has set beside what the host was last sent. The default member values are
// the closed state, since reset_record simply assigns a fresh object. Access needs
// PadLibrary::mutex.
struct PadPortRecord {
    uint8_t open = 0;
    uint8_t mainMode = 0;
    uint8_t pressMode = 0;
    // Bit n set lets scePadRead fill in the pressure byte of button n; the default lets all of
    // them through.
    uint16_t buttonInfoMask = 0xFFFF;
    uint32_t dmaAddress = 0;
    uint32_t reqState = 0;
    // Non-zero while a command still owes its busy answer; scePadGetState hands it out once and
    // clears it.
    uint32_t pendingState = 0;
    uint8_t actAlign[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t actDirect[6] = {};
    // The motor values last passed on by apply_actuators, kept so that an unchanged pair is not
    // sent again.
    uint8_t sentSmall = 0;
    uint8_t sentLarge = 0;
};

// The mutex guards the counts as well as the records. It is not recursive, so code that runs under
// it must not call another handler that locks it.
struct PadLibrary {
    std::mutex mutex;
    int32_t portCount = 2;
    int32_t slotCount[2] = {1, 1};
    // Room for 2 ports of 4 slots, whatever slotCount says at the moment.
    PadPortRecord records[8];
};

PadLibrary& pads() {
    static PadLibrary library;
    return library;
}

std::atomic<uint32_t> frame_counter{0};

bool trace_actuators() {
    // The variable is read once, on the first call; later changes to the environment have no
    // effect. Unset, empty, or any value starting with '0' means off.
    static const bool on = [] {
        const char* v = std::getenv("QOR_TRACE_PAD_ACT");
        return v && *v && *v != '0';
    }();
    return on;
}

bool valid(const PadLibrary& l, int32_t port, int32_t slot) {
    // The port is checked before slotCount[port] is read, and portCount is at most 2, so the array
    // index stays in range.
    return port >= 0 && slot >= 0 && port < l.portCount && slot < l.slotCount[port];
}

PadPortRecord& record(PadLibrary& l, int32_t port, int32_t slot) {
    // Call this after valid() has passed. Port 1, slot 2 gives 1 * 4 + 2 = 6; the highest index is
    // 1 * 4 + 3 = 7.
    return l.records[port * 4 + slot];
}

PadInputState query(PS2Runtime* runtime, int32_t port, int32_t slot) {
    // Without a runtime the default state comes back, so callers test the runtime themselves
    // before they trust `connected`.
    PadInputState s;
    if (runtime) qor_runtime::pad_input_query(runtime->padInput(), port, slot, &s);
    return s;
}

bool connected(PS2Runtime* runtime, int32_t port, int32_t slot) {
    // With no runtime to ask, the pad counts as connected, so the handlers still answer.
    return !runtime || query(runtime, port, slot).connected;
}

// Works out both motor values from the align and direct bytes and tells the host when they
// changed. An align byte of 0 routes the direct byte at the same index to the small motor, 1 to
// the large one. Align 00 01 FF FF FF FF with direct 05 80 00 00 00 00 gives small 1 and large
// 0x80. If two align bytes name the same motor, the later one wins.
void apply_actuators(PS2Runtime* runtime, int32_t port, int32_t slot, PadPortRecord& r) {
    uint8_t small = 0, large = 0;
    for (int i = 0; i < 6; ++i) {
        if (r.actAlign[i] == 0) small = r.actDirect[i] ? 1 : 0;
        else if (r.actAlign[i] == 1) large = r.actDirect[i];
    }
    // The guest may repeat the same bytes often; the host hears of a change alone.
    if (small == r.sentSmall && large == r.sentLarge) return;
    // Recorded before the runtime and provider checks, so these hold the last computed values even
    // when there is no provider to take them.
    r.sentSmall = small;
    r.sentLarge = large;
    if (trace_actuators())
        std::fprintf(stderr, "[qor-pad] actuators port %d slot %d: small %u large %u\n", port, slot, small, large);
    if (!runtime) return;
    const qor_runtime::PadInputProviderSlot& p = runtime->padInput();
    // The provider is called with the library mutex held, so its callback must not come back into
    // a pad handler that locks it.
    if (p.enabled && p.provider.set_vibration) p.provider.set_vibration(p.provider.context, port, slot, small, large);
}

void reset_record(PadPortRecord& r) {
    r = PadPortRecord{};
}

// A command on an open pad: applied at once, busy for the next state query.
template <typename Change>
void command(R5900Context* ctx, int32_t result_when_refused, Change change) {
    // `change` runs under the lock and must therefore stay clear of other pad handlers. Connection
    // is not checked here: a mode can be set on an open pad that is unplugged.
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    if (!valid(l, port, slot) || !record(l, port, slot).open) return set_result(*ctx, result_when_refused);
    PadPortRecord& r = record(l, port, slot);
    change(r);
    r.pendingState = kStateBusy;
    set_result(*ctx, 1);
}

void write_text(uint8_t* rdram, R5900Context* ctx, const char* text) {
    // The text buffer is the guest's second argument and must have 32 reachable bytes, however
    // short the text is.
    uint8_t* out = rdram ? guest_span(rdram, arg_u32(*ctx, 1), 32) : nullptr;
    if (!out) return set_result(*ctx, -1);
    std::memset(out, 0, 32);
    // At most 31 bytes are copied over the cleared 32, so the text always ends in a zero byte.
    std::memcpy(out, text, std::min<size_t>(std::strlen(text), 31));
    set_result(*ctx, 0);
}

// Shared by the align and direct setters, which differ in the array they fill. Either one can
// change the motor values, so both finish in apply_actuators.
void set_actuator_bytes(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool align) {
    const char* name = align ? "SetActAlign" : "SetActDirect";
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    const uint8_t* data = rdram ? guest_span(rdram, arg_u32(*ctx, 2), 6) : nullptr;
    // The order matters: record() may be used only once valid() has passed.
    const bool ok = valid(l, port, slot) && data && record(l, port, slot).open && connected(runtime, port, slot);
    if (!ok) {
        if (trace_actuators())
            std::fprintf(stderr, "[qor-pad] %s refused: port %d slot %d open %d\n", name, port, slot,
                         valid(l, port, slot) ? record(l, port, slot).open : -1);
        return set_result(*ctx, 0);
    }
    PadPortRecord& r = record(l, port, slot);
    // All six bytes are replaced; the guest cannot set just one of them.
    std::memcpy(align ? r.actAlign : r.actDirect, data, 6);
    if (trace_actuators())
        std::fprintf(stderr, "[qor-pad] %s port %d slot %d: %02x %02x %02x %02x %02x %02x\n", name, port, slot,
                     data[0], data[1], data[2], data[3], data[4], data[5]);
    apply_actuators(runtime, port, slot, r);
    set_result(*ctx, 1);
}

} // namespace

void pad_configure_ports(uint32_t count, const uint32_t* slots) {
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    // Capped to the size of the tables: a count of 5 leaves 2 ports. A count of 0 makes valid()
    // refuse every port, even though the slot counts below stay at 1.
    l.portCount = static_cast<int32_t>(std::min<uint32_t>(count, 2));
    l.slotCount[0] = slots && count >= 1 ? static_cast<int32_t>(std::min<uint32_t>(slots[0], 4)) : 1;
    l.slotCount[1] = slots && count >= 2 ? static_cast<int32_t>(std::min<uint32_t>(slots[1], 4)) : 1;
}

void scePadInit(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    // Goes through all eight records, including slots that are not configured now, because an
    // earlier configuration may have left a motor running there.
    for (int i = 0; i < 8; ++i) {
        // Zero direct bytes make both motor values 0 whatever the alignment is. This has to come
        // before the reset, which would forget the sent values and leave apply_actuators nothing
        // to compare with.
        std::memset(l.records[i].actDirect, 0, 6);
        apply_actuators(runtime, i / 4, i % 4, l.records[i]);
    }
    for (PadPortRecord& r : l.records)
        reset_record(r);
    set_result(*ctx, 1);
}

void scePadPortOpen(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t buffer = arg_u32(*ctx, 2);
    uint8_t* block = rdram ? guest_span(rdram, buffer, 32) : nullptr;
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    // A buffer address of 0 is accepted and just leaves nothing to clear; a non-zero address
    // without 32 reachable bytes is refused.
    if (!valid(l, port, slot) || (buffer != 0 && !block)) return set_result(*ctx, 0);
    PadPortRecord& r = record(l, port, slot);
    // Opening does not touch the motors, so what the host was last sent must survive the reset.
    // Otherwise a later command to stop would look unchanged and be dropped.
    const uint8_t small = r.sentSmall, large = r.sentLarge;
    reset_record(r);
    r.open = 1;
    r.dmaAddress = buffer;
    r.sentSmall = small;
    r.sentLarge = large;
    if (block) std::memset(block, 0, 32);
    set_result(*ctx, 1);
}

void scePadPortClose(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    if (!valid(l, port, slot)) return set_result(*ctx, 0);
    PadPortRecord& r = record(l, port, slot);
    // mainMode, buttonInfoMask and dmaAddress keep their values here; the next open resets them.
    r.open = r.pressMode = 0;
    r.reqState = r.pendingState = 0;
    std::memset(r.actDirect, 0, 6);
    std::memcpy(r.actAlign, kDefaultAlign, 6);
    // The direct bytes are zero by now, so a motor that was running is told to stop.
    apply_actuators(runtime, port, slot, r);
    set_result(*ctx, 1);
}

void scePadRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // Set first, so that each early return below answers 0; the full read at the end changes it to
    // 1.
    set_result(*ctx, 0);
    uint8_t* out = rdram ? guest_span(rdram, arg_u32(*ctx, 2), 32) : nullptr;
    if (!out) return;
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    uint8_t mainMode, pressMode;
    uint16_t mask;
    {
        PadLibrary& l = pads();
        std::lock_guard lock(l.mutex);
        if (!valid(l, port, slot) || !record(l, port, slot).open) return;
        const PadPortRecord& r = record(l, port, slot);
        // Copied out so the lock is released before the provider is asked for input.
        mainMode = r.mainMode, pressMode = r.pressMode, mask = r.buttonInfoMask;
    }
    // An unplugged pad gets 0xFF in the first byte, no buttons down and centred axes, and the
    // result stays 0.
    if (runtime && !query(runtime, port, slot).connected) {
        std::memset(out, 0, 32);
        out[0] = 0xFF;
        out[2] = out[3] = 0xFF;
        std::memset(out + 4, 0x80, 4);
        return;
    }
    // This is a second query, so the pad may have gone since the first; the default state then
    // stands in. The same happens without a runtime.
    PadInputState s = query(runtime, port, slot);
    if (!runtime || !s.connected) s = PadInputState{};
    std::memset(out, 0, 32);
    // The high digit, 7 or 4, is the same mode id that scePadInfoMode reports.
    out[1] = mainMode ? 0x73 : 0x41;
    // Button bits are active low: a clear bit is a pressed button. The low byte goes first.
    out[2] = static_cast<uint8_t>(s.buttons);
    out[3] = static_cast<uint8_t>(s.buttons >> 8);
    std::memcpy(out + 4, s.axes, 4);
    if (pressMode) {
        // Starts at bit 4 because bits 0 to 3 have no pressure byte; their table entry 0 would
        // give the index -8 below.
        for (int bit = 4; bit < 16; ++bit) {
            const int at = kPressureByte[bit];
            if (!(mask >> bit & 1)) continue;
            // Pressure bytes sit at 8 to 19 of the pad data and at 0 to 11 of the provider's
            // array: bit 4 maps to byte 10 and so to pressure[2]. Without analogue values a
            // pressed button reads as 0xFF and a released one as 0.
            if (s.pressure_valid) out[at] = s.pressure[at - 8];
            else out[at] = (s.buttons >> bit & 1) ? 0x00 : 0xFF;
        }
    }
    set_result(*ctx, 1);
}

void scePadGetState(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    if (!valid(l, port, slot)) return set_result(*ctx, 0);
    PadPortRecord& r = record(l, port, slot);
    if (!r.open) return set_result(*ctx, kStateClosed);
    if (!connected(runtime, port, slot)) return set_result(*ctx, 0);
    // After a mode command the first query answers 5 and the second 6. An unplugged pad returned
    // above, so its busy answer waits until it is connected again.
    if (r.pendingState) {
        const int32_t s = static_cast<int32_t>(r.pendingState);
        r.pendingState = 0;
        return set_result(*ctx, s);
    }
    set_result(*ctx, kStateStable);
}

void scePadGetReqState(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    // Answers for a closed pad too; closing has set the value to 0.
    set_result(*ctx, valid(l, port, slot) ? static_cast<int32_t>(record(l, port, slot).reqState) : 0);
}

void scePadSetReqState(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const uint32_t state = arg_u32(*ctx, 2);
    // Any non-zero state is stored as 1. It stays until a mode or button command, an open, a close
    // or an init clears it.
    command(ctx, 1, [state](PadPortRecord& r) { r.reqState = state != 0; });
    set_result(*ctx, 1);
}

void scePadStateIntToStr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const char* text = "UNKNOWN";
    // The closed state 99 has no name here and gives "UNKNOWN".
    switch (arg_s32(*ctx, 0)) {
    case 0: text = "DISCONNECTED"; break;
    case 1: text = "FINDPAD"; break;
    case 5: text = "EXECCMD"; break;
    case 6: text = "STABLE"; break;
    default: break;
    }
    write_text(rdram, ctx, text);
}

void scePadReqIntToStr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    write_text(rdram, ctx, arg_s32(*ctx, 0) == 0 ? "COMPLETE" : "BUSY");
}

// Answers `given` for a valid, open and connected pad, else 0.
template <typename Answer>
void info(R5900Context* ctx, PS2Runtime* runtime, Answer answer) {
    // The answer is computed under the lock, so `answer` must not lock the library again.
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    if (!valid(l, port, slot) || !record(l, port, slot).open || !connected(runtime, port, slot))
        return set_result(*ctx, 0);
    set_result(*ctx, answer(record(l, port, slot)));
}

void scePadInfoMode(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t term = arg_s32(*ctx, 2), offs = arg_s32(*ctx, 3);
    info(ctx, runtime, [term, offs](const PadPortRecord& r) {
        const int32_t id = r.mainMode ? 7 : 4;
        if (term == 1 || term == 2) return id;
        // The mode list has one entry: offset -1 gives its length 1, offset 0 the current id, and
        // other offsets 0.
        if (term == 4) return offs == -1 ? 1 : offs == 0 ? id : 0;
        return 0;
    });
}

void scePadSetMainMode(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const uint32_t mode = arg_u32(*ctx, 2);
    command(ctx, 0, [mode](PadPortRecord& r) {
        r.mainMode = mode != 0;
        r.reqState = 0;
    });
}

void scePadInfoPressMode(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    info(ctx, runtime, [](const PadPortRecord&) { return 1; });
}

void scePadEnterPressMode(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    command(ctx, 0, [](PadPortRecord& r) {
        r.pressMode = 1;
        r.reqState = 0;
    });
}

void scePadExitPressMode(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    command(ctx, 0, [](PadPortRecord& r) {
        r.pressMode = 0;
        r.reqState = 0;
    });
}

void scePadSetButtonInfo(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const uint16_t mask = static_cast<uint16_t>(arg_u32(*ctx, 2));
    // A refused call also answers 1, so the guest cannot tell from the result whether the mask was
    // stored.
    command(ctx, 1, [mask](PadPortRecord& r) {
        r.buttonInfoMask = mask;
        r.reqState = 0;
    });
    set_result(*ctx, 1);
}

void scePadGetButtonMask(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    // A bad port or slot gives the same full mask as a fresh record.
    set_result(*ctx, valid(l, port, slot) ? record(l, port, slot).buttonInfoMask : 0xFFFF);
}

void scePadInfoAct(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t actno = arg_s32(*ctx, 2);
    // A negative number asks how many actuators there are, 2; numbers 0 and 1 exist and give 1,
    // higher ones 0.
    info(ctx, runtime, [actno](const PadPortRecord&) { return actno < 0 ? 2 : actno <= 1 ? 1 : 0; });
}

void scePadSetActAlign(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    set_actuator_bytes(rdram, ctx, runtime, true);
}

void scePadSetActDirect(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    set_actuator_bytes(rdram, ctx, runtime, false);
}

void scePadGetPortMax(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    set_result(*ctx, l.portCount);
}

void scePadGetSlotMax(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0);
    set_result(*ctx, port >= 0 && port < l.portCount ? l.slotCount[port] : 0);
}

void scePadGetFrameCount(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // Counts calls, not frames: the first call gives 0, the next 1. It is atomic and so needs no
    // library lock, and scePadInit does not restart it.
    set_result(*ctx, static_cast<int32_t>(frame_counter.fetch_add(1)));
}

void scePadGetModVersion(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 0x200);
}

void scePadGetDmaStr(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    PadLibrary& l = pads();
    std::lock_guard lock(l.mutex);
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    // Gives the buffer address from the last open, which also outlives a close; init sets it back
    // to 0. For a bad port or slot the third argument is handed back.
    set_result(*ctx, static_cast<int32_t>(valid(l, port, slot) ? record(l, port, slot).dmaAddress : arg_u32(*ctx, 2)));
}

} // namespace ps2_stubs
