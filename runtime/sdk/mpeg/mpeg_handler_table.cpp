/*
 * Pairs each sceMpeg name with the function that serves it and hands the pairs out as one span.
 * Fetching a picture and the two demultiplexing calls go through called_as_function, while the
 * others are bound directly. The table has static storage, so the span stays valid for the whole
 * run and callers need not copy it.
 */
#include "runtime/sdk/mpeg/mpeg_handlers.h"
#include "runtime/sdk/frame/sdk_groups.h"

namespace {

using namespace ps2_stubs;

// The calls that may block their thread or run guest callbacks continue at the caller's return address.
constexpr NamedHandler kHandlers[] = {
    {"sceMpegInit", sceMpegInit},
    {"sceMpegCreate", sceMpegCreate},
    {"sceMpegDelete", sceMpegDelete},
    {"sceMpegReset", sceMpegReset},
    {"sceMpegAddCallback", sceMpegAddCallback},
    {"sceMpegAddStrCallback", sceMpegAddStrCallback},
    {"sceMpegAddBs", sceMpegAddBs},
    {"sceMpegFlush", sceMpegFlush},
    {"sceMpegGetPicture", called_as_function<sceMpegGetPicture>},
    {"sceMpegIsEnd", sceMpegIsEnd},
    {"sceMpegIsRefBuffEmpty", sceMpegIsRefBuffEmpty},
    {"sceMpegSetDecodeMode", sceMpegSetDecodeMode},
    {"sceMpegGetDecodeMode", sceMpegGetDecodeMode},
    {"sceMpegSetImageBuff", sceMpegSetImageBuff},
    {"sceMpegDispWidth", sceMpegDispWidth},
    {"sceMpegDispHeight", sceMpegDispHeight},
    {"sceMpegDemuxPss", called_as_function<sceMpegDemuxPss>},
    {"sceMpegDemuxPssRing", called_as_function<sceMpegDemuxPssRing>},
};

} // namespace

std::span<const NamedHandler> mpeg_handlers() {
    return kHandlers;
}
