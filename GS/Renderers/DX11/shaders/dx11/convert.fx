// Texture conversions and copies between colour, depth and integer targets. The device compiles each
// entry with "__<entry>__" defined, the HAS_ macros of its formats and VERTEX_SHADER or PIXEL_SHADER.

#ifndef HAS_BILN
#define HAS_BILN 0
#endif
#ifndef HAS_STENCIL_OUTPUT
#define HAS_STENCIL_OUTPUT 0
#endif
#ifndef HAS_INTEGER_OUTPUT
#define HAS_INTEGER_OUTPUT 0
#endif
#ifndef HAS_DEPTH_OUTPUT
#define HAS_DEPTH_OUTPUT 0
#endif
#ifndef HAS_FLOAT32_INPUT
#define HAS_FLOAT32_INPUT 0
#endif
#ifndef HAS_FLOAT32_OUTPUT
#define HAS_FLOAT32_OUTPUT 0
#endif

struct VS_INPUT
{
	float4 p : POSITION;
	float2 t : TEXCOORD0;
	float4 c : COLOR;
};

struct VS_OUTPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
	float4 c : COLOR;
};

#ifdef VERTEX_SHADER
VS_OUTPUT vs_main(VS_INPUT input)
{
	VS_OUTPUT output;
	output.p = input.p;
	output.t = input.t;
	output.c = input.c;
	return output;
}
#endif

#ifdef PIXEL_SHADER

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

// Palette, index, downsample and write-back draws read their values from here.
cbuffer cb0 : register(b0)
{
	float4 u_floats;
	uint4 u_words;
};

#if HAS_DEPTH_OUTPUT
#define OUTPUT_SEMANTIC SV_Depth
typedef float output_t;
#elif HAS_INTEGER_OUTPUT
#define OUTPUT_SEMANTIC SV_Target0
typedef uint output_t;
#elif HAS_FLOAT32_OUTPUT
#define OUTPUT_SEMANTIC SV_Target0
typedef float output_t;
#else
#define OUTPUT_SEMANTIC SV_Target0
typedef float4 output_t;
#endif

float4 sample_c(float2 uv)
{
	return Texture.Sample(TextureSampler, uv);
}

float2 texture_size()
{
	uint w, h;
	Texture.GetDimensions(w, h);
	return float2(w, h);
}

// A 32-bit depth value as the GS stores it, from the [0, 1] float of a depth texture.
uint depth_to_u32(float d)
{
	return uint(min(d * exp2(32.0f), 4294967040.0f));
}

float u32_to_depth(uint v)
{
	return float(v) * exp2(-32.0f);
}

uint4 to_bytes(float4 c)
{
	return uint4(round(saturate(c) * 255.0f));
}

// Colour-to-depth conversions; with HAS_BILN the depth values of four texels are blended, not their colours.
float rgba8_to_depth(float4 c, int bits)
{
	uint4 b = to_bytes(c);
	uint v;
	if (bits == 32)
		v = b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
	else if (bits == 24)
		v = b.r | (b.g << 8) | (b.b << 16);
	else if (bits == 16)
		v = b.r | (b.g << 8);
	else
		v = (b.r >> 3) | ((b.g >> 3) << 5) | ((b.b >> 3) << 10) | ((b.a >> 7) << 15);
	return u32_to_depth(v);
}

float converted_depth(float2 uv, int bits)
{
#if HAS_BILN
	float2 size = texture_size();
	float2 p = uv * size - 0.5f;
	float2 f = frac(p);
	int2 i = int2(floor(p));
	int2 hi = int2(size) - 1;
	float d00 = rgba8_to_depth(Texture.Load(int3(clamp(i, 0, hi), 0)), bits);
	float d10 = rgba8_to_depth(Texture.Load(int3(clamp(i + int2(1, 0), 0, hi), 0)), bits);
	float d01 = rgba8_to_depth(Texture.Load(int3(clamp(i + int2(0, 1), 0, hi), 0)), bits);
	float d11 = rgba8_to_depth(Texture.Load(int3(clamp(i + int2(1, 1), 0, hi), 0)), bits);
	return lerp(lerp(d00, d10, f.x), lerp(d01, d11, f.x), f.y);
#else
	return rgba8_to_depth(sample_c(uv), bits);
#endif
}

#ifdef __ps_copy__
float4 ps_copy(VS_OUTPUT input) : SV_Target0
{
	return sample_c(input.t);
}
#endif

#ifdef __ps_depth_copy__
output_t ps_depth_copy(VS_OUTPUT input) : OUTPUT_SEMANTIC
{
	return sample_c(input.t).r;
}
#endif

#ifdef __ps_convert_rgb5a1_16bits__
uint ps_convert_rgb5a1_16bits(VS_OUTPUT input) : SV_Target0
{
	uint4 b = to_bytes(sample_c(input.t));
	return (b.r >> 3) | ((b.g >> 3) << 5) | ((b.b >> 3) << 10) | ((b.a >> 7) << 15);
}
#endif

// Destination alpha test set-up: the stencil bit is set where the alpha passes; the others discard.
#ifdef __ps_datm1__
void ps_datm1(VS_OUTPUT input)
{
	if (sample_c(input.t).a < 127.5f / 255.0f)
		discard;
}
#endif

#ifdef __ps_datm0__
void ps_datm0(VS_OUTPUT input)
{
	if (sample_c(input.t).a > 127.5f / 255.0f)
		discard;
}
#endif

#ifdef __ps_datm1_rta_correction__
void ps_datm1_rta_correction(VS_OUTPUT input)
{
	if (sample_c(input.t).a < 254.5f / 255.0f)
		discard;
}
#endif

#ifdef __ps_datm0_rta_correction__
void ps_datm0_rta_correction(VS_OUTPUT input)
{
	if (sample_c(input.t).a > 254.5f / 255.0f)
		discard;
}
#endif

// Colour clipping works in a 16-bit target that holds the 8-bit values unwrapped.
#ifdef __ps_colclip_init__
float4 ps_colclip_init(VS_OUTPUT input) : SV_Target0
{
	return round(sample_c(input.t) * 255.0f) / 65535.0f;
}
#endif

#ifdef __ps_colclip_resolve__
float4 ps_colclip_resolve(VS_OUTPUT input) : SV_Target0
{
	float4 c = round(sample_c(input.t) * 65535.0f);
	return (c - 256.0f * floor(c / 256.0f)) / 255.0f;
}
#endif

// The GS's alpha 0x80 means one; the corrected form uses the whole 8 bits.
#ifdef __ps_rta_correction__
float4 ps_rta_correction(VS_OUTPUT input) : SV_Target0
{
	float4 c = sample_c(input.t);
	return float4(c.rgb, min(c.a * (255.0f / 128.0f), 1.0f));
}
#endif

#ifdef __ps_rta_decorrection__
float4 ps_rta_decorrection(VS_OUTPUT input) : SV_Target0
{
	float4 c = sample_c(input.t);
	return float4(c.rgb, c.a * (128.0f / 255.0f));
}
#endif

#ifdef __ps_filter_transparency__
float4 ps_filter_transparency(VS_OUTPUT input) : SV_Target0
{
	return float4(sample_c(input.t).rgb, 1.0f);
}
#endif

#ifdef __ps_convert_depth32_32bits__
uint ps_convert_depth32_32bits(VS_OUTPUT input) : SV_Target0
{
	return depth_to_u32(sample_c(input.t).r);
}
#endif

#ifdef __ps_convert_depth32_rgba8__
float4 ps_convert_depth32_rgba8(VS_OUTPUT input) : SV_Target0
{
	uint v = depth_to_u32(sample_c(input.t).r);
	return float4(uint4(v & 0xFFu, (v >> 8) & 0xFFu, (v >> 16) & 0xFFu, v >> 24)) / 255.0f;
}
#endif

#ifdef __ps_convert_depth16_rgb5a1__
float4 ps_convert_depth16_rgb5a1(VS_OUTPUT input) : SV_Target0
{
	uint v = depth_to_u32(sample_c(input.t).r);
	uint4 c = uint4(v & 0x1Fu, (v >> 5) & 0x1Fu, (v >> 10) & 0x1Fu, (v >> 15) & 1u);
	return float4(float3(c.rgb << 3), float(c.a * 255u)) / 255.0f;
}
#endif

#ifdef __ps_convert_rgba8_depth32__
output_t ps_convert_rgba8_depth32(VS_OUTPUT input) : OUTPUT_SEMANTIC
{
	return converted_depth(input.t, 32);
}
#endif

#ifdef __ps_convert_rgba8_depth24__
output_t ps_convert_rgba8_depth24(VS_OUTPUT input) : OUTPUT_SEMANTIC
{
	return converted_depth(input.t, 24);
}
#endif

#ifdef __ps_convert_rgba8_depth16__
output_t ps_convert_rgba8_depth16(VS_OUTPUT input) : OUTPUT_SEMANTIC
{
	return converted_depth(input.t, 16);
}
#endif

#ifdef __ps_convert_rgb5a1_depth16__
output_t ps_convert_rgb5a1_depth16(VS_OUTPUT input) : OUTPUT_SEMANTIC
{
	return converted_depth(input.t, 15);
}
#endif

#ifdef __ps_convert_depth32_depth24__
output_t ps_convert_depth32_depth24(VS_OUTPUT input) : OUTPUT_SEMANTIC
{
	return u32_to_depth(depth_to_u32(sample_c(input.t).r) & 0xFFFFFFu);
}
#endif

// Floats: factor squared, weight; words: clamp minimum x, y, factor. The texels at the middle of the box
// (one for an odd factor, two by two for an even one) count weight times, so that a weight above 1 keeps
// more of the detail an upscaled target holds there.
#ifdef __ps_downsample_copy__
float4 ps_downsample_copy(VS_OUTPUT input) : SV_Target0
{
	int2 clamp_min = int2(u_words.xy);
	int factor = int(u_words.z);
	int2 hi = int2(texture_size()) - 1;
	int2 base = int2(input.p.xy) * factor;
	int mid_lo = (factor - 1) / 2;
	int mid_hi = factor / 2;
	float4 sum = float4(0.0f, 0.0f, 0.0f, 0.0f);
	float total = u_floats.x;
	for (int y = 0; y < factor; y++)
	{
		for (int x = 0; x < factor; x++)
		{
			bool mid = x >= mid_lo && x <= mid_hi && y >= mid_lo && y <= mid_hi;
			float w = mid ? u_floats.y : 1.0f;
			sum += w * Texture.Load(int3(clamp(max(base + int2(x, y), clamp_min), 0, hi), 0));
			total += mid ? u_floats.y - 1.0f : 0.0f;
		}
	}
	return sum / total;
}
#endif

// Index conversion of a colour target: float scale. Each output texel takes the low byte of the source
// texel it covers: red of a 32-bit colour, red and three bits of green of a 5:5:5:1 one. An upscaled
// source is read at the top-left texel of each native texel, as the palette loads read it.
#ifdef __ps_convert_rgba_8i__
float4 ps_convert_rgba_8i(VS_OUTPUT input) : SV_Target0
{
	int2 pos = int2(floor(input.p.xy) * u_floats.x);
	return Texture.Load(int3(pos, 0)).rrrr;
}
#endif

#ifdef __ps_convert_rgb5a1_8i__
float4 ps_convert_rgb5a1_8i(VS_OUTPUT input) : SV_Target0
{
	int2 pos = int2(floor(input.p.xy) * u_floats.x);
	uint4 b = to_bytes(Texture.Load(int3(pos, 0)));
	float v = float(((b.r >> 3) | ((b.g >> 3) << 5)) & 0xFFu) / 255.0f;
	return float4(v, v, v, v);
}
#endif

// Palette loads: float scale; words offset x, offset y, destination offset. The 16-entry palette is an
// 8 x 2 block, the 256-entry one 16 x 16 with the GS's swap of index bits 3 and 4.
#ifdef __ps_convert_clut_4__
float4 ps_convert_clut_4(VS_OUTPUT input) : SV_Target0
{
	uint i = uint(input.p.x) + u_words.z;
	uint2 pos = uint2(i & 7u, (i >> 3) & 1u);
	return Texture.Load(int3(int2(float2(pos + u_words.xy) * u_floats.x), 0));
}
#endif

#ifdef __ps_convert_clut_8__
float4 ps_convert_clut_8(VS_OUTPUT input) : SV_Target0
{
	uint i = uint(input.p.x) + u_words.z;
	uint2 pos = uint2((i & 7u) | ((i & 0x10u) >> 1), ((i >> 5) << 1) | ((i >> 3) & 1u));
	return Texture.Load(int3(int2(float2(pos + u_words.xy) * u_floats.x), 0));
}
#endif

// The external-buffer write-back: words EMODA (alpha from alpha, Y, Y/2 or zero) and EMODC (RGB, Y,
// YCbCr or alpha).
#ifdef __ps_yuv__
float4 ps_yuv(VS_OUTPUT input) : SV_Target0
{
	float4 c = sample_c(input.t);
	float y = dot(c.rgb, float3(0.299f, 0.587f, 0.114f));
	float cb = 0.5f + dot(c.rgb, float3(-0.168736f, -0.331264f, 0.5f));
	float cr = 0.5f + dot(c.rgb, float3(0.5f, -0.418688f, -0.081312f));
	float a = 0.0f;
	if (u_words.x == 0u)
		a = c.a;
	else if (u_words.x == 1u)
		a = y;
	else if (u_words.x == 2u)
		a = y * 0.5f;
	float3 rgb = float3(c.a, c.a, c.a);
	if (u_words.y == 0u)
		rgb = c.rgb;
	else if (u_words.y == 1u)
		rgb = float3(y, y, y);
	else if (u_words.y == 2u)
		rgb = float3(cr, y, cb);
	return float4(rgb, a);
}
#endif

// Primitive-ID images for the destination alpha test: -1 where the pixel already fails, else the largest
// float, so that the first primitive to pass is the lowest that reaches the pixel.
float primid_value(bool fails)
{
	return fails ? -1.0f : 3.402823466e+38f;
}

#ifdef __ps_primid_image_init_0__
float ps_primid_image_init_0(VS_OUTPUT input) : SV_Target0
{
	return primid_value(sample_c(input.t).a > 127.5f / 255.0f);
}
#endif

#ifdef __ps_primid_image_init_1__
float ps_primid_image_init_1(VS_OUTPUT input) : SV_Target0
{
	return primid_value(sample_c(input.t).a < 127.5f / 255.0f);
}
#endif

#ifdef __ps_primid_image_init_2__
float ps_primid_image_init_2(VS_OUTPUT input) : SV_Target0
{
	return primid_value(sample_c(input.t).a > 254.5f / 255.0f);
}
#endif

#ifdef __ps_primid_image_init_3__
float ps_primid_image_init_3(VS_OUTPUT input) : SV_Target0
{
	return primid_value(sample_c(input.t).a < 254.5f / 255.0f);
}
#endif

#endif
