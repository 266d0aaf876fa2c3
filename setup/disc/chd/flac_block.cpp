/*
 * Turns one FLAC block that has no stream header into 16-bit stereo PCM through libFLAC. decode
 * makes up a 42-byte header, fills run_ and then pumps the library, whose callbacks reach the same
 * Run through their data pointer. on_read serves the header followed by the source, on_write
 * stores samples at the place samples_done gives, and both on_write and on_error can set failed,
 * which ends the pump. The stream position after the last frame, less the header, tells the caller
 * how many source bytes were used.
 */
#include "setup/disc/chd/flac_block.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace qor_chd {
namespace {

// 4 bytes of marker, 4 of block header and 34 of STREAMINFO.
constexpr uint32_t kHeaderBytes = 42;

// Block size of the writer: a quarter of the bytes, halved down to 2048 samples at most.
uint32_t flac_block_size(uint32_t bytes) {
    // Four bytes make one stereo sample: 18816 bytes give 4704, which halves to 2352 and then to
    // 1176.
    uint32_t size = bytes / 4;
    while (size > 2048)
        size /= 2;
    return size;
}

// "fLaC" and a STREAMINFO block for 44100 Hz, two channels, 16 bits.
void make_header(uint8_t* header, uint32_t block_size) {
    static const uint8_t kTemplate[kHeaderBytes] = {
        'f',  'L',  'a',  'C',  0x80, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(header, kTemplate, kHeaderBytes);
    // STREAMINFO holds the smallest and the largest block size, both big-endian. They are equal
    // here: 1176 is 0x0498, so bytes 8 to 11 become 04 98 04 98.
    header[8] = header[10] = uint8_t(block_size >> 8);
    header[9] = header[11] = uint8_t(block_size);
}

FlacBlockDecoder::Run& run_of(void* data) {
    return *static_cast<FlacBlockDecoder::Run*>(data);
}

// May return fewer bytes than asked for; only a call that can give none reports the end of the
// stream.
FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                      void* data) {
    FlacBlockDecoder::Run& run = run_of(data);
    const uint64_t total = uint64_t(run.header_length) + run.src_length;
    size_t given = 0;
    // One request can span the joint: 8192 bytes asked for at position 0 take the 42 header bytes
    // first, then up to 8150 from the source.
    while (given < *bytes && run.position < total) {
        if (run.position < run.header_length) {
            const size_t n = std::min<size_t>(*bytes - given, run.header_length - run.position);
            std::memcpy(buffer + given, run.header + run.position, n);
            given += n;
            run.position += n;
        } else {
            const uint64_t at = run.position - run.header_length;
            const size_t n = std::min<size_t>(*bytes - given, run.src_length - at);
            std::memcpy(buffer + given, run.src + at, n);
            given += n;
            run.position += n;
        }
    }
    *bytes = given;
    return given == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                      : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// libFLAC needs this callback to answer get_decode_position: it subtracts the input it has
// buffered but not yet decoded from this offset. Without it decode could not work out `used`.
FLAC__StreamDecoderTellStatus on_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
    *offset = run_of(data).position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const buffer[], void* data) {
    FlacBlockDecoder::Run& run = run_of(data);
    // The output has room for exactly four bytes per sample, so a frame of another shape ends the
    // decode.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
        run.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // The last frame may hold more samples than are still wanted; the surplus is dropped so that
    // nothing is written past dest.
    const uint32_t take = std::min<uint32_t>(frame->header.blocksize, run.samples_wanted - run.samples_done);
    uint8_t* out = run.dest + size_t(run.samples_done) * 4;
    for (uint32_t i = 0; i < take; i++) {
        for (int channel = 0; channel < 2; channel++) {
            // The cast keeps the low 16 bits in two's complement: -2 becomes 0xFFFE, stored as FF
            // FE big-endian or FE FF little-endian.
            const uint16_t sample = uint16_t(buffer[channel][i]);
            if (run.big_endian) {
                out[0] = uint8_t(sample >> 8);
                out[1] = uint8_t(sample);
            } else {
                out[0] = uint8_t(sample);
                out[1] = uint8_t(sample >> 8);
            }
            out += 2;
        }
    }
    run.samples_done += take;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC would look for the next frame after an error and carry on; the flag makes decode reject
// the whole block instead.
void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    run_of(data).failed = true;
}

} // namespace

FlacBlockDecoder::FlacBlockDecoder() : decoder_(FLAC__stream_decoder_new()) {}

FlacBlockDecoder::~FlacBlockDecoder() {
    if (decoder_) FLAC__stream_decoder_delete(decoder_);
}

bool FlacBlockDecoder::decode(const uint8_t* src, uint32_t src_length, uint8_t* dest, uint32_t dest_length,
                              bool big_endian, uint32_t& used) {
    // A null decoder_ means that the constructor's allocation failed; it is reported here, on each
    // decode.
    if (!decoder_ || dest_length % 4 != 0) return false;
    uint8_t header[kHeaderBytes];
    make_header(header, flac_block_size(dest_length));
    // run_ points at the local header array and the caller's buffers, so it is of use only until
    // this call returns.
    run_ = Run{header, kHeaderBytes, src, src_length, 0, dest, dest_length / 4, 0, big_endian, false};
    // libFLAC accepts options only before init, so this has to come first.
    FLAC__stream_decoder_set_md5_checking(decoder_, false);
    if (FLAC__stream_decoder_init_stream(decoder_, on_read, nullptr, on_tell, nullptr, nullptr, on_write,
                                         nullptr, on_error, &run_) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    // Each call decodes one frame; a stream that stops giving frames must not keep the loop going.
    for (uint32_t step = 0;
         step < run_.samples_wanted + 64 && run_.samples_done < run_.samples_wanted && !run_.failed; step++) {
        // The first step may take just the made-up header and add no samples, which is one reason
        // for the 64 spare steps.
        if (!FLAC__stream_decoder_process_single(decoder_)) break;
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED) break;
    }
    // Asked before finish, which discards the decoder's input state and leaves it ready for the
    // next init.
    FLAC__uint64 position = 0;
    const bool have_position = FLAC__stream_decoder_get_decode_position(decoder_, &position);
    FLAC__stream_decoder_finish(decoder_);
    // Success needs every wanted sample and an end position inside the source. A position of 1042
    // gives a `used` of 1000; on failure `used` keeps its old value.
    if (run_.failed || run_.samples_done != run_.samples_wanted || !have_position ||
        position < kHeaderBytes || position - kHeaderBytes > src_length)
        return false;
    used = uint32_t(position - kHeaderBytes);
    return true;
}

} // namespace qor_chd
