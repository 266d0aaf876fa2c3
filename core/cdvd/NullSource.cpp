// The no-disc source: every read fails and the disc type is 0.
#include "core/cdvd/CdvdSource.h"


namespace {

void null_close() {}
// Succeeds for any name, even an empty one that iso_open would refuse, and leaves the error
// untouched.
bool null_open(std::string, Error*) {
    return true;
}
bool null_precache(ProgressCallback*, Error*) {
    return true;
}
s32 null_read_track(u32, int) {
    return -1;
}
s32 null_get_buffer(u8*) {
    return -1;
}
s32 null_read_subq(u32, CdvdSubQ*) {
    return -1;
}
s32 null_get_tn(CdvdTrackRange*) {
    return -1;
}
// The failure makes IsoReader::ReadFile skip its end-of-disc check.
s32 null_get_td(u8, CdvdTrackInfo*) {
    return -1;
}
s32 null_get_toc(void*) {
    return -1;
}
s32 null_zero() {
    return 0;
}
void null_new_disk_cb(void (*)()) {}
s32 null_read_sector(u8*, u32, int) {
    return -1;
}
s32 null_get_dual_info(s32*, u32*) {
    return -1;
}

} // namespace

// The first null_zero sits where IsoSource has iso_get_disk_type, which is how the disc type
// becomes 0.
const CdvdSource NullSource = {null_close,      null_open,        null_precache,  null_read_track, null_get_buffer,
                               null_read_subq,  null_get_tn,      null_get_td,    null_get_toc,    null_zero,
                               null_zero,       null_zero,        null_zero,      null_new_disk_cb, null_read_sector,
                               null_get_dual_info};

// A source is picked by its position, so reordering the entries changes which one an index
// selects.
const CdvdSource* const CdvdSourceTable[kCdvdSourceTypeCount] = {&IsoSource, &DiscSource, &NullSource};
