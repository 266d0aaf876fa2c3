// This game's own layer: host functions that replace a few recompiled functions of its boot executable.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <atomic>
#include <cstdint>

namespace qor_host {

inline constexpr uint32_t kTtyWriteAddress = 0x0010C868;
inline constexpr uint32_t kFrameFunctionAddress = 0x00138B00;
inline constexpr uint32_t kBlankFunctionAddress = 0x00138EE0;
inline constexpr uint32_t kCameraViewWindowAddress = 0x002C45E0;
inline constexpr uint32_t kMultitapInitAddress = 0x00255CA0;
inline constexpr uint32_t kMultitapOpenAddress = 0x00255DC0;
inline constexpr uint32_t kMultitapCloseAddress = 0x00255E30;
inline constexpr uint32_t kMultitapQueryAddress = 0x00255EA0;
inline constexpr uint32_t kCdSearchFileAddress = 0x0011A7A8;
inline constexpr uint32_t kSifFreeIopHeapAddress = 0x001146C8;
inline constexpr uint32_t kScene3dCameraReturn = 0x00165A18;
inline constexpr uint32_t kMoviePlayingWord = 0x0055A860;

// The game's functions that a replacement passes its calls on to.
struct KeptFunctions {
    NativeGuestFunction tty_write = nullptr;
    NativeGuestFunction frame = nullptr;
    NativeGuestFunction blank = nullptr;
    NativeGuestFunction camera = nullptr;
};
KeptFunctions& kept_functions();

void tty_write_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void frame_counter_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void vsync_counter_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void widescreen_camera_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void multitap_stub_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void multitap_connection_hook(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

// The apply routine of this game's override descriptor, run while loadELF applies the native overrides.
void apply_game_hooks(PS2Runtime* runtime);
// True once the descriptor is registered (at static initialisation).
bool register_game_hooks();
// replaceFunction, with a line when the address is not one the prepare step lists.
bool replace_listed_function(PS2Runtime* runtime, uint32_t address, NativeGuestFunction function);

// Counters read by the traces and the GS link.
uint64_t game_frame_count();
uint64_t game_blank_count();
std::atomic<uint32_t>& camera_3d_count();
// Set once per frame by the GS link while the game shows a 3D scene.
std::atomic<uint8_t>& scene_3d_flag();

// The traces called by the blank counter with the new count; none until the runtime installs them.
using BlankTraces = void (*)(PS2Runtime* runtime, uint64_t blank);
void set_blank_traces(BlankTraces traces);

// The per-blank hooks' view of the game: movies playing, and the state hash of online play.
using MoviePredicate = bool (*)();
using StateHash = uint64_t (*)(const uint8_t* rdram);
MoviePredicate movie_predicate();
void set_movie_predicate(MoviePredicate predicate);
StateHash state_hash_function();
void set_state_hash_function(StateHash hash);
// The guest word of the game's movie player, read through the RAM given here.
void register_movie_ram(const uint8_t* rdram);
bool movie_playing();

// 32-bit little-endian guest words at RAM + (address & 0x1FFFFFF), wrapping byte by byte.
uint32_t guest_word(const uint8_t* rdram, uint32_t address);
void set_guest_word(uint8_t* rdram, uint32_t address, uint32_t value);

} // namespace qor_host
