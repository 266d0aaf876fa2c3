// The image-file source over the one opened disc image.
#include "core/cdvd/CdvdSource.h"

#include "core/cdvd/images/InputIsoFile.h"

#include "common/Console.h"
#include "common/Error.h"

#include <cstring>

namespace {

// State kept beside the image itself. iso_open refreshes the disc type and clears the layer
// search; lastMode carries the mode from iso_read_track to the calls that collect the data.
struct IsoSourceState {
    s32 discType = 0;
    s32 layer1Start = -1;
    bool layer1Searched = false;
    int lastMode = 0;
    u8 scratch[InputIsoFile::kRawSectorSize];
};
IsoSourceState s_iso;

// Unsigned wraparound does the subtraction: with 1000 blocks, -1 becomes 999.
u32 from_end(u32 lsn) {
    // Negative sectors count back from the end of the image.
    return s32(lsn) < 0 ? lsn + CdvdIsoFile().GetBlockCount() : lsn;
}

bool is_volume_descriptor(const u8* p) {
    return p[0] == 1 && std::memcmp(p + 1, "CD001", 5) == 0;
}

void detect_second_layer() {
    // Set before any read, so a failed search is not repeated until another image is opened.
    s_iso.layer1Searched = true;
    InputIsoFile& iso = CdvdIsoFile();
    u8 buffer[InputIsoFile::kRawSectorSize];
    // This points into buffer, so after the second ReadBlock it views the other layer's
    // descriptor. layer0Size is therefore copied out first.
    const u8* pvd = buffer + iso.GetBlockOffset();
    if (iso.ReadBlock(buffer, 16) <= 0 || !is_volume_descriptor(pvd)) {
        LogError("isoFile: Invalid layer0 Primary Volume Descriptor");
        return;
    }
    u32 layer0Size;
    std::memcpy(&layer0Size, pvd + 80, 4);
    // A first volume that reaches the end of the image leaves no room for a second, so this is the
    // ordinary single-layer case and logs nothing.
    if (layer0Size >= iso.GetBlockCount() || iso.ReadBlock(buffer, layer0Size) <= 0) return;
    if (!is_volume_descriptor(pvd)) {
        LogError("isoFile: Invalid layer1 Primary Volume Descriptor");
        return;
    }
    s_iso.layer1Start = s32(layer0Size);
    LogInfoColor(LogColour::Blue, "isoFile: second layer found at sector 0x%08x", layer0Size);
}

void put_be32(u8* p, u32 v) {
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

void iso_close() {
    CdvdIsoFile().Close();
}

// The previous image is closed first, even when the new name is empty or cannot be opened.
bool iso_open(std::string filename, Error* error) {
    iso_close();
    if (filename.empty()) {
        Error::SetStringView(error, "No filename specified.");
        return false;
    }
    InputIsoFile& iso = CdvdIsoFile();
    if (!iso.Open(std::move(filename), error)) return false;
    s_iso.discType = iso.GetType() == IsoImageType::Dvd ? 0x14 : iso.GetType() == IsoImageType::AudioCd ? 0xFD : 0x12;
    s_iso.layer1Start = -1;
    s_iso.layer1Searched = false;
    return true;
}

bool iso_precache(ProgressCallback* progress, Error* error) {
    return CdvdIsoFile().Precache(progress, error);
}

// Starts the read only; iso_get_buffer or CdvdIsoGetBufferInPlace then finishes it with the mode
// saved here, so a second call in between would change that mode.
s32 iso_read_track(u32 lsn, int mode) {
    CdvdIsoFile().StartRead(from_end(lsn));
    s_iso.lastMode = mode;
    return 0;
}

s32 iso_get_buffer(u8* buffer) {
    return CdvdIsoFile().FinishRead(buffer, u32(s_iso.lastMode));
}

s32 iso_read_subq(u32 lsn, CdvdSubQ* subq) {
    subq->ctrl_adr = 0x14;
    subq->trackNum = 1;
    subq->trackIndex = 1;
    u8 msf[3];
    CdvdFramesToMsf(lsn + 150, msf);
    subq->trackM = msf[0];
    subq->trackS = msf[1];
    subq->trackF = msf[2];
    subq->pad = 0;
    CdvdFramesToMsf(lsn + 300, msf);
    subq->discM = msf[0];
    subq->discS = msf[1];
    subq->discF = msf[2];
    return 0;
}

s32 iso_get_tn(CdvdTrackRange* range) {
    range->strack = 1;
    range->etrack = 1;
    return 0;
}

// Track 0 asks for the disc's end and leaves type unset; any other number gets the single track
// starting at sector 0.
s32 iso_get_td(u8 track, CdvdTrackInfo* info) {
    if (track == 0) {
        info->lsn = CdvdIsoFile().GetBlockCount();
    } else {
        info->lsn = 0;
        info->type = kCdvdMode1Track;
    }
    return 0;
}

// The caller's buffer must hold 2048 bytes for a DVD and 1024 for a CD. A disc type outside both
// groups, such as the initial 0, gives -1.
s32 iso_get_toc(void* toc) {
    u8* out = static_cast<u8*>(toc);
    const u32 blocks = CdvdIsoFile().GetBlockCount();
    if (s_iso.discType == 0x14) {
        if (!s_iso.layer1Searched) detect_second_layer();
        std::memset(out, 0, 2048);
        if (s_iso.layer1Start < 0) {
            const u8 head[6] = {0x04, 0x02, 0xF2, 0x00, 0x86, 0x72};
            const u8 info[8] = {0x01, 0x02, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00};
            std::memcpy(out, head, 6);
            std::memcpy(out + 12, info, 8);
            put_be32(out + 20, blocks + 0x2FFFF);
        } else {
            const u8 head[6] = {0x24, 0x02, 0xF2, 0x00, 0x41, 0x95};
            const u8 info[8] = {0x01, 0x02, 0x21, 0x00, 0x01, 0x03, 0x00, 0x00};
            std::memcpy(out, head, 6);
            std::memcpy(out + 12, info, 8);
            // With two layers the value follows the first layer's length, not the whole image. A
            // start of 0x1000 gives 0x30FFF, stored as 00 03 0F FF.
            put_be32(out + 20, u32(s_iso.layer1Start) + 0x2FFFF);
        }
        return 0;
    }
    if (s_iso.discType == 0xFD || (s_iso.discType >= 0x10 && s_iso.discType <= 0x13)) {
        std::memset(out, 0, 1024);
        out[0] = 0x41;
        out[1] = 0x00;
        out[2] = 0xA0;
        out[7] = CdvdToBcd(1);
        out[12] = 0xA1;
        out[17] = CdvdToBcd(1);
        out[22] = 0xA2;
        // The end position includes the 150-frame offset: 4350 blocks give frame 4500, written as
        // 01:00:00.
        CdvdFramesToMsf(blocks + 150, out + 27);
        out[40] = kCdvdMode1Track;
        out[42] = CdvdToBcd(1);
        CdvdFramesToMsf(150, out + 47);
        return 0;
    }
    return -1;
}

s32 iso_get_disk_type() {
    return s_iso.discType;
}

s32 iso_zero() {
    return 0;
}

void iso_new_disk_cb(void (*)()) {}

// Sectors are refused outside the image after negative ones are resolved. Mode 2352 fills the
// caller's buffer directly; the others go through the shared scratch and copy a slice, where 12 +
// 2340 and 24 + 2328 both end at byte 2352.
s32 iso_read_sector(u8* buffer, u32 lsn, int mode) {
    InputIsoFile& iso = CdvdIsoFile();
    lsn = from_end(lsn);
    if (lsn >= iso.GetBlockCount()) return -1;
    // A failed block read is a failed sector: nothing stale reaches detection or the ISO reader.
    if (mode == CDVD_MODE_2352) return iso.ReadBlock(buffer, lsn) > 0 ? 0 : -1;
    if (iso.ReadBlock(s_iso.scratch, lsn) <= 0) return -1;
    switch (mode) {
    case CDVD_MODE_2340: std::memcpy(buffer, s_iso.scratch + 12, 2340); break;
    case CDVD_MODE_2328: std::memcpy(buffer, s_iso.scratch + 24, 2328); break;
    case CDVD_MODE_2048: std::memcpy(buffer, s_iso.scratch + 24, 2048); break;
    default: return -1;
    }
    return 0;
}

// A single-layer image reports its block count as the layer 1 start, one past its last sector.
s32 iso_get_dual_info(s32* dualType, u32* layer1Start) {
    if (!s_iso.layer1Searched) detect_second_layer();
    if (s_iso.layer1Start < 0) {
        *dualType = 0;
        *layer1Start = CdvdIsoFile().GetBlockCount();
    } else {
        *dualType = 1;
        *layer1Start = u32(s_iso.layer1Start);
    }
    return 0;
}

} // namespace

// Built on first use and shared by every function here, so only one image is open at a time.
InputIsoFile& CdvdIsoFile() {
    static InputIsoFile iso;
    return iso;
}

s32 CdvdIsoGetBufferInPlace(u8* buffer, const u8*& data, u32& length) {
    return CdvdIsoFile().FinishReadInPlace(buffer, u32(s_iso.lastMode), data, length);
}

// 59 becomes 0x59. Two digits hold 0 to 99.
u8 CdvdToBcd(u32 value) {
    return u8(((value / 10) << 4) | (value % 10));
}

// There are 75 frames a second and 4500 a minute: frame 166 gives 00:02:16. msf needs room for
// three bytes.
void CdvdFramesToMsf(u32 frames, u8* msf) {
    msf[0] = CdvdToBcd(frames / 4500);
    msf[1] = CdvdToBcd((frames / 75) % 60);
    msf[2] = CdvdToBcd(frames % 75);
}

// Entries are matched by position, so their order must follow the fields of CdvdSource.
const CdvdSource IsoSource = {iso_close,    iso_open,         iso_precache, iso_read_track, iso_get_buffer, iso_read_subq,
                              iso_get_tn,   iso_get_td,       iso_get_toc,  iso_get_disk_type, iso_zero,    iso_zero,
                              iso_zero,     iso_new_disk_cb,  iso_read_sector, iso_get_dual_info};
