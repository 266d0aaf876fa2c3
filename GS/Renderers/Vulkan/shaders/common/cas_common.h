// Portable helpers of the sharpening shader: bit casts and the half-precision packing the constants use,
// for GLSL and (with A_HLSL) HLSL.

#ifdef A_HLSL
#define AU1 uint
#define AU2 uint2
#define AU4 uint4
#define AF1 float
#define AF3 float3
#define AF4 float4
#define ivec2 int2
#define vec2 float2
#define mix lerp

AF1 AF1_AU1(AU1 x) { return asfloat(x); }
AU1 AU1_AF1(AF1 x) { return asuint(x); }
// A vector of one value.
AF3 AF3_(AF1 x) { return AF3(x, x, x); }

AF1 ASat(AF1 x) { return saturate(x); }
AF3 ASat3(AF3 x) { return saturate(x); }
#else
#define AU1 uint
#define AU2 uvec2
#define AU4 uvec4
#define AF1 float
#define AF3 vec3
#define AF4 vec4

AF1 AF1_AU1(AU1 x) { return uintBitsToFloat(x); }
AU1 AU1_AF1(AF1 x) { return floatBitsToUint(x); }
AF3 AF3_(AF1 x) { return AF3(x); }

AF1 ASat(AF1 x) { return clamp(x, 0.0, 1.0); }
AF3 ASat3(AF3 x) { return clamp(x, vec3(0.0), vec3(1.0)); }
#endif

AF3 AMin3(AF3 a, AF3 b, AF3 c) { return min(a, min(b, c)); }
AF3 AMax3(AF3 a, AF3 b, AF3 c) { return max(a, max(b, c)); }
