// Texture conversions and copies between colour, depth and integer targets. The device puts the
// HAS_ defines before this text and names one entry with "#define <entry> main".

#ifdef VERTEX_SHADER

layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec2 a_tex;
layout(location = 0) out vec2 v_tex;

void main()
{
	// The device gives y upwards; Vulkan's clip space points down.
	gl_Position = vec4(a_pos.x, -a_pos.y, a_pos.z, a_pos.w);
	v_tex = a_tex;
}

#endif

#ifdef FRAGMENT_SHADER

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

layout(location = 0) in vec2 v_tex;
layout(set = 0, binding = 0) uniform sampler2D samp0;

// Palette, index and downsample draws read their words from here.
layout(push_constant) uniform cb0
{
	uvec4 u_words;
	vec4 u_floats;
};

#if HAS_DEPTH_OUTPUT || HAS_STENCIL_OUTPUT
// Depth and stencil go to the depth attachment only.
#elif HAS_INTEGER_OUTPUT
layout(location = 0) out uint o_col0;
#elif HAS_FLOAT32_OUTPUT
layout(location = 0) out float o_col0;
#else
layout(location = 0) out vec4 o_col0;
#endif

vec4 sample_c(vec2 uv)
{
	return texture(samp0, uv);
}

// A 32-bit depth value as the GS stores it, from the [0, 1] float of a depth texture.
uint depth_to_u32(float d)
{
	return uint(min(d * exp2(32.0), 4294967040.0));
}

float u32_to_depth(uint v)
{
	return float(v) * exp2(-32.0);
}

uvec4 to_bytes(vec4 c)
{
	return uvec4(round(clamp(c, 0.0, 1.0) * 255.0));
}

void write_float(float v)
{
#if HAS_DEPTH_OUTPUT
	gl_FragDepth = v;
#elif HAS_FLOAT32_OUTPUT
	o_col0 = v;
#endif
}

// Colour-to-depth conversions; with HAS_BILN the depth values of four texels are blended, not their colours.
float rgba8_to_depth(vec4 c, int bits)
{
	uvec4 b = to_bytes(c);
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

float converted_depth(int bits)
{
#if HAS_BILN
	vec2 size = vec2(textureSize(samp0, 0));
	vec2 p = v_tex * size - 0.5;
	vec2 f = fract(p);
	ivec2 i = ivec2(floor(p));
	ivec2 hi = ivec2(size) - 1;
	float d00 = rgba8_to_depth(texelFetch(samp0, clamp(i, ivec2(0), hi), 0), bits);
	float d10 = rgba8_to_depth(texelFetch(samp0, clamp(i + ivec2(1, 0), ivec2(0), hi), 0), bits);
	float d01 = rgba8_to_depth(texelFetch(samp0, clamp(i + ivec2(0, 1), ivec2(0), hi), 0), bits);
	float d11 = rgba8_to_depth(texelFetch(samp0, clamp(i + ivec2(1, 1), ivec2(0), hi), 0), bits);
	return mix(mix(d00, d10, f.x), mix(d01, d11, f.x), f.y);
#else
	return rgba8_to_depth(sample_c(v_tex), bits);
#endif
}

#ifdef ps_copy
void ps_copy()
{
	o_col0 = sample_c(v_tex);
}
#endif

#ifdef ps_depth_copy
void ps_depth_copy()
{
	write_float(sample_c(v_tex).r);
}
#endif

#ifdef ps_convert_rgb5a1_16bits
void ps_convert_rgb5a1_16bits()
{
	uvec4 b = to_bytes(sample_c(v_tex));
	o_col0 = (b.r >> 3) | ((b.g >> 3) << 5) | ((b.b >> 3) << 10) | ((b.a >> 7) << 15);
}
#endif

// Destination alpha test set-up: pixels that keep the stencil bit are those whose alpha fails the test.
#ifdef ps_datm1
void ps_datm1()
{
	if (sample_c(v_tex).a < 127.5 / 255.0)
		discard;
}
#endif

#ifdef ps_datm0
void ps_datm0()
{
	if (sample_c(v_tex).a > 127.5 / 255.0)
		discard;
}
#endif

#ifdef ps_datm1_rta_correction
void ps_datm1_rta_correction()
{
	if (sample_c(v_tex).a < 254.5 / 255.0)
		discard;
}
#endif

#ifdef ps_datm0_rta_correction
void ps_datm0_rta_correction()
{
	if (sample_c(v_tex).a > 254.5 / 255.0)
		discard;
}
#endif

// Colour clipping works in a 16-bit target that holds the 8-bit values unwrapped.
#ifdef ps_colclip_init
void ps_colclip_init()
{
	o_col0 = round(sample_c(v_tex) * 255.0) / 65535.0;
}
#endif

#ifdef ps_colclip_resolve
void ps_colclip_resolve()
{
	vec4 c = round(sample_c(v_tex) * 65535.0);
	o_col0 = mod(c, 256.0) / 255.0;
}
#endif

// The GS's alpha 0x80 means one; the corrected form uses the whole 8 bits.
#ifdef ps_rta_correction
void ps_rta_correction()
{
	vec4 c = sample_c(v_tex);
	o_col0 = vec4(c.rgb, min(c.a * (255.0 / 128.0), 1.0));
}
#endif

#ifdef ps_rta_decorrection
void ps_rta_decorrection()
{
	vec4 c = sample_c(v_tex);
	o_col0 = vec4(c.rgb, c.a * (128.0 / 255.0));
}
#endif

#ifdef ps_filter_transparency
void ps_filter_transparency()
{
	o_col0 = vec4(sample_c(v_tex).rgb, 1.0);
}
#endif

#ifdef ps_convert_depth32_32bits
void ps_convert_depth32_32bits()
{
	uint v = depth_to_u32(sample_c(v_tex).r);
	// A 16-bit target keeps the low half: the device gives the target's range in the last word, since a
	// value past an integer attachment's range is undefined.
	o_col0 = u_words.w != 0u ? (v & u_words.w) : v;
}
#endif

#ifdef ps_convert_depth32_rgba8
void ps_convert_depth32_rgba8()
{
	uint v = depth_to_u32(sample_c(v_tex).r);
	o_col0 = vec4(uvec4(v & 0xFFu, (v >> 8) & 0xFFu, (v >> 16) & 0xFFu, v >> 24)) / 255.0;
}
#endif

#ifdef ps_convert_depth16_rgb5a1
void ps_convert_depth16_rgb5a1()
{
	uint v = depth_to_u32(sample_c(v_tex).r);
	uvec4 c = uvec4(v & 0x1Fu, (v >> 5) & 0x1Fu, (v >> 10) & 0x1Fu, (v >> 15) & 1u);
	o_col0 = vec4(vec3(c.rgb << 3), float(c.a * 255u)) / 255.0;
}
#endif

#ifdef ps_convert_rgba8_depth32
void ps_convert_rgba8_depth32()
{
	write_float(converted_depth(32));
}
#endif

#ifdef ps_convert_rgba8_depth24
void ps_convert_rgba8_depth24()
{
	write_float(converted_depth(24));
}
#endif

#ifdef ps_convert_rgba8_depth16
void ps_convert_rgba8_depth16()
{
	write_float(converted_depth(16));
}
#endif

#ifdef ps_convert_rgb5a1_depth16
void ps_convert_rgb5a1_depth16()
{
	write_float(converted_depth(15));
}
#endif

#ifdef ps_convert_depth32_depth24
void ps_convert_depth32_depth24()
{
	write_float(u32_to_depth(depth_to_u32(sample_c(v_tex).r) & 0xFFFFFFu));
}
#endif

// Words: clamp minimum x, y, factor; floats: factor squared, weight. The texels at the middle of the box
// (one for an odd factor, two by two for an even one) count weight times, so that a weight above 1 keeps
// more of the detail an upscaled target holds there.
#ifdef ps_downsample_copy
void ps_downsample_copy()
{
	ivec2 clamp_min = ivec2(u_words.xy);
	int factor = int(u_words.z);
	ivec2 hi = textureSize(samp0, 0) - 1;
	ivec2 base = ivec2(gl_FragCoord.xy) * factor;
	int mid_lo = (factor - 1) / 2;
	int mid_hi = factor / 2;
	vec4 sum = vec4(0.0);
	float total = u_floats.x;
	for (int y = 0; y < factor; y++)
	{
		for (int x = 0; x < factor; x++)
		{
			bool mid = x >= mid_lo && x <= mid_hi && y >= mid_lo && y <= mid_hi;
			float w = mid ? u_floats.y : 1.0;
			sum += w * texelFetch(samp0, clamp(max(base + ivec2(x, y), clamp_min), ivec2(0), hi), 0);
			total += mid ? u_floats.y - 1.0 : 0.0;
		}
	}
	o_col0 = sum / total;
}
#endif

// Index conversion of a colour target: words source buffer width, destination buffer width, source format;
// float scale. Each output texel takes the low byte of the source texel it covers: red of a 32-bit colour,
// red and three bits of green of a 5:5:5:1 one. An upscaled source is read at the
// top-left texel of each native texel, as the palette loads read it.
#ifdef ps_convert_rgba_8i
void ps_convert_rgba_8i()
{
	ivec2 pos = ivec2(floor(gl_FragCoord.xy) * u_floats.x);
	o_col0 = vec4(texelFetch(samp0, pos, 0).r);
}
#endif

#ifdef ps_convert_rgb5a1_8i
void ps_convert_rgb5a1_8i()
{
	ivec2 pos = ivec2(floor(gl_FragCoord.xy) * u_floats.x);
	uvec4 b = to_bytes(texelFetch(samp0, pos, 0));
	o_col0 = vec4(float(((b.r >> 3) | ((b.g >> 3) << 5)) & 0xFFu) / 255.0);
}
#endif

// Palette loads: words offset x, offset y, destination offset; float scale. The 16-entry palette is an
// 8 x 2 block, the 256-entry one 16 x 16 with the GS's swap of index bits 3 and 4.
#ifdef ps_convert_clut_4
void ps_convert_clut_4()
{
	uint i = uint(gl_FragCoord.x) + u_words.z;
	uvec2 pos = uvec2(i & 7u, (i >> 3) & 1u);
	o_col0 = texelFetch(samp0, ivec2((vec2(pos + u_words.xy)) * u_floats.x), 0);
}
#endif

#ifdef ps_convert_clut_8
void ps_convert_clut_8()
{
	uint i = uint(gl_FragCoord.x) + u_words.z;
	uvec2 pos = uvec2((i & 7u) | ((i & 0x10u) >> 1), ((i >> 5) << 1) | ((i >> 3) & 1u));
	o_col0 = texelFetch(samp0, ivec2((vec2(pos + u_words.xy)) * u_floats.x), 0);
}
#endif

// The external-buffer write-back: words EMODA (alpha from alpha, Y, Y/2 or zero) and EMODC (RGB, Y,
// YCbCr or alpha).
#ifdef ps_yuv
void ps_yuv()
{
	vec4 c = sample_c(v_tex);
	float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));
	float cb = 0.5 + dot(c.rgb, vec3(-0.168736, -0.331264, 0.5));
	float cr = 0.5 + dot(c.rgb, vec3(0.5, -0.418688, -0.081312));
	float a;
	switch (u_words.x)
	{
		case 0u: a = c.a; break;
		case 1u: a = y; break;
		case 2u: a = y * 0.5; break;
		default: a = 0.0; break;
	}
	vec3 rgb;
	switch (u_words.y)
	{
		case 0u: rgb = c.rgb; break;
		case 1u: rgb = vec3(y); break;
		case 2u: rgb = vec3(cr, y, cb); break;
		default: rgb = vec3(c.a); break;
	}
	o_col0 = vec4(rgb, a);
}
#endif

// Primitive-ID images for the destination alpha test: -1 where the pixel already fails, else the largest float.
#if defined(ps_primid_image_init_0) || defined(ps_primid_image_init_1) || defined(ps_primid_image_init_2) || defined(ps_primid_image_init_3)
#define PRIMID_INIT 1
#endif

#ifdef PRIMID_INIT
float primid_value(bool fails)
{
	return fails ? -1.0 : 3.402823466e+38;
}
#endif

#ifdef ps_primid_image_init_0
void ps_primid_image_init_0()
{
	o_col0 = vec4(primid_value(sample_c(v_tex).a > 127.5 / 255.0));
}
#endif

#ifdef ps_primid_image_init_1
void ps_primid_image_init_1()
{
	o_col0 = vec4(primid_value(sample_c(v_tex).a < 127.5 / 255.0));
}
#endif

#ifdef ps_primid_image_init_2
void ps_primid_image_init_2()
{
	o_col0 = vec4(primid_value(sample_c(v_tex).a > 254.5 / 255.0));
}
#endif

#ifdef ps_primid_image_init_3
void ps_primid_image_init_3()
{
	o_col0 = vec4(primid_value(sample_c(v_tex).a < 254.5 / 255.0));
}
#endif

#endif
