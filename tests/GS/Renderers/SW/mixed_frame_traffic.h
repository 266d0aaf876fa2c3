#pragma once
// GIF traffic of 640x448 interlaced fields of mixed textured draws, as a game's display lists send them. Two
// 256x256 textures are uploaded first; every field then clears colour and depth with a sprite, draws 400
// bilinear, perspective-textured Gouraud triangles under a depth test in eight draws (the two textures by
// turns) and 60 alpha-blended textured sprites. The scene moves from field to field.

#include <cstdint>
#include <vector>

struct MixedFrameTraffic {
    static constexpr int kFields = 4;
    static constexpr uint32_t kWidth = 640, kHeight = 448, kFbw = kWidth / 64;
    static constexpr uint32_t kZbp = 0x90; // pages, after the 140 of the frame at page 0
    std::vector<uint8_t> uploads;
    std::vector<std::vector<uint8_t>> fields;
    // The privileged registers (PMODE at 0, 16 bytes a register) showing the frame through circuit 1.
    std::vector<uint8_t> privileged;
};

MixedFrameTraffic mixed_frame_traffic();
