// The VU0 library's functions, each an SDK handler on guest vectors and matrices.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {
void sceVu0AddVector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0SubVector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0MulVector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0ScaleVector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0ScaleVectorXYZ(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0DivVector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0DivVectorXYZ(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0InterVector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0InterVectorXYZ(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0ClampVector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0CopyVector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0CopyVectorXYZ(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0Normalize(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0OuterProduct(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0InnerProduct(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0ecossin(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0FTOI0Vector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0FTOI4Vector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0ITOF0Vector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0ITOF4Vector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0ITOF12Vector(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// The matrix functions from here to sceVu0ViewScreenMatrix take the destination address first and
// set v0 to 0. Sources are copied before the result is stored, so the destination may be one of
// them.
void sceVu0CopyMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0TransposeMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0UnitMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Destination and third argument are vectors of 16 bytes; the second argument is the matrix.
void sceVu0ApplyMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0MulMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Adds a vector to the translation row; the matrix's other rows are copied as they are.
void sceVu0TransMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Gives a true inverse just for a rotation with a translation, not for a scaled matrix.
void sceVu0InversMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0RotMatrixX(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0RotMatrixY(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0RotMatrixZ(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Takes its three angles from a guest vector, unlike the single-axis functions, which read theirs
// from f12.
void sceVu0RotMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Sources in order: position, viewing direction, up vector.
void sceVu0CameraMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0NormalLightMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Copies four vectors into the rows of the destination; nothing is stored unless all four can be
// read.
void sceVu0LightColorMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// The third integer argument selects projection from a point (nonzero) or along a direction
// (zero).
void sceVu0DropShadowMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Takes eight floats in f12 to f19 and a ninth from the guest stack.
void sceVu0ViewScreenMatrix(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0RotTransPers(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Arguments are destination, matrix, vectors, count and mode; vectors lie 16 bytes apart on both
// sides.
void sceVu0RotTransPersN(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Returns a bit mask in v0, with 0 for a vector inside the screen range.
void sceVu0ClipScreen(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void sceVu0ClipScreen3(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Returns 1 in v0 when none of the tested vertices lies inside the bounds, otherwise 0.
void sceVu0ClipAll(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
} // namespace ps2_stubs
