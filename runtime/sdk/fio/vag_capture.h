// VAG sound files read through fioRead are collected per descriptor and handed, when the file is closed, to
// the sound sample bank that the host installs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Takes one whole VAG file and the guest address its first read went to.
using VagSampleSink = std::function<void(const uint8_t* data, size_t length, uint32_t guestAddress)>;

void set_vag_sample_sink(VagSampleSink sink);
// After each read: starts a capture when the first bytes read are a VAG header, else extends one.
void vag_capture_read(int32_t descriptor, const uint8_t* bytes, size_t n, uint32_t guestAddress);
// At close: a capture of a whole header goes to the sink; the record is dropped either way.
void vag_capture_close(int32_t descriptor);
