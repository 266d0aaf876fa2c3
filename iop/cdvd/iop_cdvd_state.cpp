/*
 * Answers the numbered calls of the CD module: handleExport picks the call, takes its arguments
 * from the guest registers and leaves the result in v0. Reads and searches go to the configured
 * disc image when it opens, otherwise to the volume built from the disc folder. A read is finished
 * before the call returns; complete() then sets the event flag and parks a callback, which waits
 * in pending_ until takePendingCompletion() hands it out. The last error is kept in error_ for
 * later status calls.
 */
#include "iop/cdvd/iop_cdvd_state.h"

#include "iop/cdvd/disc_volume_search.h"
#include "iop/host_files/iop_guest_path.h"
#include "setup/disc/disc_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kiro::iop {

IopCdvdState::IopCdvdState(IopHost& host, IopMemory& memory, IopThreadManager& threads)
    : host_(host), memory_(memory), threads_(threads), virtualDisc_(host) {}

// Defined here because the header only forward-declares DiscImage, and destroying the unique_ptr
// needs the full type.
IopCdvdState::~IopCdvdState() = default;

void IopCdvdState::reset() {
    image_.reset();
    virtualDisc_.clear();
    callbackFunction_ = callbackGp_ = 0;
    pending_.isPending = 0;
    error_ = scValue_ = eventFlagId_ = 0;
}

// Hands out the parked callback and frees the slot. The copy keeps isPending as it was, so 0 in it
// tells the caller that nothing was waiting.
IopCdvdCompletion IopCdvdState::takePendingCompletion() {
    const IopCdvdCompletion taken = pending_;
    pending_.isPending = 0;
    return taken;
}

// The flag is set only once sc(-11) has created it, and a callback is parked only when one is
// registered. There is a single slot, so a later completion replaces one not yet taken.
void IopCdvdState::complete(uint32_t reason) {
    if (eventFlagId_) threads_.setEventFlag(eventFlagId_, kCdCompletionBits);
    if (callbackFunction_) pending_ = {callbackFunction_, callbackGp_, reason, 1};
}

// The image is opened on the first use that needs it and kept; a failed open is tried again next time.
bool IopCdvdState::imageOpen() {
    if (image_) return true;
    const std::string path = host_.hostPathByKind(2);
    if (path.empty()) return false;
    auto image = std::make_unique<qor_setup::DiscImage>();
    std::string error;
    if (!qor_setup::open_disc_image(*image, path, error)) return false;
    // Stored only after a successful open, so a non-null image_ is one that can be read.
    image_ = std::move(image);
    return true;
}

// Needs imageOpen() to have returned true. The offset is widened first: sector 0x200000 already
// lies at 4 GiB, which 32 bits cannot hold.
bool IopCdvdState::readImage(uint32_t first, uint32_t count, uint8_t* out) {
    return qor_setup::read_disc_bytes(*image_, uint64_t(first) * kDiscSectorSize, out,
                                      uint64_t(count) * kDiscSectorSize);
}

bool IopCdvdState::readSectors(uint32_t first, uint32_t count, uint32_t buffer) {
    if (count == 0) {
        error_ = 0;
        return true;
    }
    if (count > kCdMaxReadSectors || !iop_ram_range_valid(buffer, uint64_t(count) * kDiscSectorSize)) {
        error_ = kCdReadError;
        return false;
    }
    // Sectors are gathered in host memory and copied over at the end, so a read that fails halfway
    // leaves the guest's buffer untouched.
    std::vector<uint8_t> data(size_t(count) * kDiscSectorSize);
    bool ok;
    if (imageOpen()) {
        // Past the image's end is a read error, not the folder's volume: a game reads one disc.
        ok = readImage(first, count, data.data());
    } else {
        ok = virtualDisc_.build_virtual_disc();
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = virtualDisc_.read_virtual_disc_sector(first + i, data.data() + size_t(i) * kDiscSectorSize);
    }
    ok = ok && memory_.writeBlock(buffer, data.data(), data.size());
    error_ = ok ? 0 : kCdReadError;
    return ok;
}

bool IopCdvdState::searchFile(uint32_t record, uint32_t path) {
    if (!record || !path) return false;
    std::string text;
    for (uint32_t i = 0; i < kCdSearchPathLimit; ++i) {
        const char c = char(memory_.read8(path + i));
        if (!c) break;
        text.push_back(c);
    }
    std::optional<DiscVolumeEntry> found;
    if (imageOpen()) {
        // With an image the search walks the image's own directories, so its sectors are the ones read.
        const IopGuestPath parsed = parse_iop_guest_path(text);
        if (parsed.kind != path_kind::cdrom) return false;
        found = find_disc_volume_entry(
            [&](uint32_t sector, uint8_t* out) { return readImage(sector, 1, out); }, parsed.rest);
    } else if (const VirtualDiscEntry* entry = virtualDisc_.find_virtual_disc_entry(text)) {
        found = DiscVolumeEntry{entry->first_sector, entry->size, entry->is_directory, entry->iso_name};
    }
    if (!found) return false;
    // The record as the guest gets it: sector at 0, size at 4, up to 16 name bytes at 8, directory
    // flag at 24. Zeroing first pads short names and the unused tail.
    uint8_t bytes[32] = {};
    std::memcpy(bytes, &found->first_sector, 4);
    std::memcpy(bytes + 4, &found->size, 4);
    const std::string name = normalise_disc_name(found->name);
    std::memcpy(bytes + 8, name.data(), std::min<size_t>(name.size(), 16));
    bytes[24] = found->is_directory ? 2 : 0;
    return memory_.writeBlock(record, bytes, sizeof bytes);
}

// Codes 0 to 2 report the error, store the code and echo it; -1 reports the same but returns the
// stored code without changing it.
int32_t IopCdvdState::sc(int32_t code, uint32_t parameter) {
    switch (code) {
    case 0:
    case 1:
    case 2:
        if (parameter) memory_.write32(parameter, uint32_t(error_ & 0xFF));
        scValue_ = code;
        return code;
    case -1:
        if (parameter) memory_.write32(parameter, uint32_t(error_ & 0xFF));
        return scValue_;
    case -2:
        error_ = parameter ? memory_.read8(parameter) : 0;
        return error_;
    case -9: return 550;
    case -11:
        if (!eventFlagId_) eventFlagId_ = threads_.createEventFlag(2, 0, kCdCompletionBits);
        return eventFlagId_;
    case -15: return 15000;
    case -17: return 5000;
    case -23: return parameter ? int32_t(memory_.read32(parameter)) : 0;
    default: return 0;
    }
}

bool IopCdvdState::handleExport(uint32_t number, IopContext& ctx) {
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2];
    uint32_t& v0 = ctx.gpr[reg::v0];
    switch (number) {
    case 4:
        error_ = 0;
        if (a0 != 5) {
            callbackFunction_ = callbackGp_ = 0;
            pending_.isPending = 0;
        }
        v0 = 1;
        return true;
    case 5:
    case 75: v0 = 1; return true;
    case 6: {
        const bool ok = readSectors(a0, a1, a2);
        // Only a successful read signals completion; a failed one shows in v0 and error_ alone. A
        // read of zero sectors succeeds and therefore signals too.
        if (ok) complete(1);
        v0 = ok ? 1 : 0;
        return true;
    }
    case 7:
        error_ = 0;
        complete(4);
        v0 = 1;
        return true;
    case 8: v0 = uint32_t(error_); return true;
    case 10: v0 = searchFile(a0, a1) ? 1 : 0; return true;
    case 11: v0 = 0; return true;
    case 12: v0 = 0x14; return true;
    case 13: v0 = 2; return true;
    case 28: v0 = 0x0A; return true;
    case 37:
        v0 = callbackFunction_;
        callbackFunction_ = a0;
        callbackGp_ = ctx.gpr[reg::gp];
        return true;
    case 50: v0 = uint32_t(sc(int32_t(a0), a1)); return true;
    // False tells the caller that the number is not handled here; v0 is left as it was.
    default: return false;
    }
}

} // namespace kiro::iop
