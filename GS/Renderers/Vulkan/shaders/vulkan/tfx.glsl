// The hardware draw's shaders. The device puts its prelude, VERTEX_SHADER or FRAGMENT_SHADER and one
// define per selector field (VS_* or PS_*) before this text.
//
// Vertices are 32 bytes: ST (2 floats), RGBA (4 bytes), Q (float), XY (2 x u16, 12.4 fixed point), Z (u32),
// UV (2 x u16, 12.4 texels), FOG (4 bytes, the factor in the last). Colours are 0-255 with 128 as 1.0 for
// alpha and texture modulation, as on the GS.

#ifdef VERTEX_SHADER

layout(std140, set = 0, binding = 0) uniform cb_vs
{
	vec2 VertexScale;
	vec2 VertexOffset;
	vec2 TextureScale;
	vec2 TextureOffset;
	vec2 PointSize;
	uint MaxDepth;
	float LineAA1Width;
};

#if VS_EXPAND == 0
layout(location = 0) in vec2 a_st;
layout(location = 1) in uvec4 a_c;
layout(location = 2) in float a_q;
layout(location = 3) in uvec2 a_p;
layout(location = 4) in uint a_z;
layout(location = 5) in uvec2 a_uv;
layout(location = 6) in vec4 a_f;
#else
struct RawVertex
{
	vec2 st;
	uint rgba;
	float q;
	uint xy;
	uint z;
	uint uv;
	uint fog;
};
layout(std430, set = 0, binding = 2) readonly buffer VertexBuffer
{
	RawVertex vertex_buffer[];
};
#if VS_EXPAND == 5
// The draw's 16-bit indices, two to a word.
layout(std430, set = 0, binding = 3) readonly buffer IndexBuffer
{
	uint index_words[];
};
uint read_index(uint i)
{
	uint w = index_words[i >> 1];
	return (i & 1u) != 0u ? w >> 16 : w & 0xFFFFu;
}
#endif
layout(push_constant) uniform cb_expand
{
	uint BaseVertex;
	uint FirstIndex;
};
#endif

layout(location = 0) out vec4 v_t;
layout(location = 1) out vec4 v_c;
layout(location = 2) flat out vec4 v_fc;
layout(location = 3) out float v_f;
// Signed distance across an edge-covered line, -1 to 1 over its width; 0 elsewhere (full coverage).
layout(location = 4) noperspective out float v_cov;

struct Vert
{
	vec2 st;
	vec4 c;
	float q;
	vec2 p;
	uint z;
	vec2 uv;
	float f;
};

#if VS_EXPAND != 0
Vert load_vertex(uint index)
{
	RawVertex r = vertex_buffer[BaseVertex + index];
	Vert v;
	v.st = r.st;
	v.c = vec4(uvec4(r.rgba, r.rgba >> 8, r.rgba >> 16, r.rgba >> 24) & 0xFFu);
	v.q = r.q;
	v.p = vec2(uvec2(r.xy & 0xFFFFu, r.xy >> 16));
	v.z = r.z;
	v.uv = vec2(uvec2(r.uv & 0xFFFFu, r.uv >> 16));
	v.f = float(r.fog >> 24) / 255.0;
	return v;
}
#endif

void emit(Vert v, vec2 pixel_offset)
{
	vec2 p = v.p * VertexScale - VertexOffset + pixel_offset;
	float z = float(min(v.z, MaxDepth)) * exp2(-32.0);
	gl_Position = vec4(p, z, 1.0);
#if VS_POINT_SIZE
	gl_PointSize = PointSize.x;
#endif
#if VS_TME
#if VS_FST
	// Integer UV in 1/16 texels.
	v_t = vec4(v.uv * TextureScale + TextureOffset, 0.0, 1.0);
#else
	v_t = vec4(v.st, 0.0, v.q);
#endif
#else
	v_t = vec4(0.0, 0.0, 0.0, 1.0);
#endif
	v_c = v.c;
	v_fc = v.c;
	v_f = v.f;
	v_cov = 0.0;
}

void main()
{
#if VS_EXPAND == 0
	Vert v;
	v.st = a_st;
	v.c = vec4(a_c);
	v.q = a_q;
	v.p = vec2(a_p);
	v.z = a_z;
	v.uv = vec2(a_uv);
	v.f = a_f.a;
	emit(v, vec2(0.0));
#elif VS_EXPAND == 3
	// Sprites: two vertices give the corners of a quad of four.
	uint corner = uint(gl_VertexIndex) & 3u;
	uint sprite = uint(gl_VertexIndex) >> 2;
	Vert a = load_vertex(sprite * 2u);
	Vert b = load_vertex(sprite * 2u + 1u);
	Vert v = b;
	bool right = (corner & 1u) != 0u;
	bool bottom = (corner & 2u) != 0u;
	v.p = vec2(right ? b.p.x : a.p.x, bottom ? b.p.y : a.p.y);
	v.st = vec2(right ? b.st.x : a.st.x, bottom ? b.st.y : a.st.y);
	v.uv = vec2(right ? b.uv.x : a.uv.x, bottom ? b.uv.y : a.uv.y);
	emit(v, vec2(0.0));
#elif VS_EXPAND == 1
	// Points: a quad of the point size around the vertex.
	uint corner = uint(gl_VertexIndex) & 3u;
	Vert v = load_vertex(uint(gl_VertexIndex) >> 2);
	vec2 offset = (vec2(corner & 1u, corner >> 1) * 2.0 - 1.0) * PointSize * 0.5;
	emit(v, offset);
#elif VS_EXPAND == 4
	// Lines with edge coverage: index 4v + corner, corners 0 and 1 at a line's first vertex, 2 and 3 at its
	// second, odd corners on the left of the direction; the quad reaches LineAA1Width pixels to each side.
	uint corner = uint(gl_VertexIndex) & 3u;
	uint vi = uint(gl_VertexIndex) >> 2;
	Vert v = load_vertex(vi);
	Vert o = load_vertex(corner < 2u ? vi + 1u : vi - 1u);
	vec2 d = corner < 2u ? o.p - v.p : v.p - o.p;
	float side = (corner & 1u) != 0u ? 1.0 : -1.0;
	vec2 n = normalize(vec2(-d.y, d.x) + vec2(1e-6)) * LineAA1Width * 16.0 * side;
	emit(v, n * VertexScale);
	v_cov = side;
#elif VS_EXPAND == 2
	// Lines: a quad one line width across, perpendicular to the line.
	uint corner = uint(gl_VertexIndex) & 3u;
	uint line = uint(gl_VertexIndex) >> 2;
	Vert a = load_vertex(line * 2u);
	Vert b = load_vertex(line * 2u + 1u);
	vec2 d = (b.p - a.p) * VertexScale;
	vec2 n = normalize(vec2(-d.y, d.x) + vec2(1e-6)) * PointSize * 0.5;
	Vert v = (corner & 1u) != 0u ? b : a;
	emit(v, (corner & 2u) != 0u ? n : -n);
#else
	// Triangles with edge coverage, 13 triangles each: the triangle itself, a band LineAA1Width pixels wide
	// outside each edge (two triangles), and two triangles filling the gap between the bands at each
	// corner. Coverage falls from the triangle's edge to the band's outer side.
	uint id = uint(gl_VertexIndex);
	uint first = FirstIndex + id / 39u * 3u;
	uint part = id % 39u / 3u, corner = id % 3u;
	Vert t[3];
	for (uint i = 0u; i < 3u; ++i)
		t[i] = load_vertex(read_index(first + i));
	// Outward normals of the edges t[e] -> t[e + 1], in 12.4 units of the band's width.
	float winding = sign((t[1].p.x - t[0].p.x) * (t[2].p.y - t[0].p.y) - (t[1].p.y - t[0].p.y) * (t[2].p.x - t[0].p.x));
	vec2 n[3];
	for (uint e = 0u; e < 3u; ++e)
	{
		vec2 d = t[(e + 1u) % 3u].p - t[e].p;
		n[e] = normalize(vec2(d.y, -d.x) * winding + vec2(1e-6)) * LineAA1Width * 16.0;
	}
	Vert v;
	vec2 offset = vec2(0.0);
	if (part == 0u)
	{
		v = t[corner];
	}
	else if (part <= 6u)
	{
		// Band of edge e, (A, B, A') then (B, A', B'): which end each corner is and whether it lies outside.
		uint e = (part - 1u) / 2u;
		bool second = ((part - 1u) & 1u) != 0u;
		uint end = second ? (corner == 1u ? 0u : 1u) : (corner == 1u ? 1u : 0u);
		bool outer = second ? corner != 0u : corner == 2u;
		v = t[(e + end) % 3u];
		offset = outer ? n[e] : vec2(0.0);
	}
	else
	{
		// Corner c between the bands of the edge ending there and the edge starting there.
		uint c = (part - 7u) / 2u;
		vec2 before = n[(c + 2u) % 3u], after = n[c];
		v = t[c];
		if ((part - 7u) % 2u == 0u)
			offset = corner == 0u ? vec2(0.0) : (corner == 1u ? before : after);
		else
			offset = corner == 0u ? before : (corner == 1u ? after : normalize(before + after + vec2(1e-6)) * length(after));
	}
	emit(v, offset * VertexScale);
	v_cov = (offset == vec2(0.0)) ? 0.0 : 1.0;
#endif
}

#endif

#ifdef FRAGMENT_SHADER

layout(std140, set = 0, binding = 1) uniform cb_ps
{
	vec4 FogColor_AREF;
	vec4 WH;
	vec4 TA_MaxDepth_Af;
	ivec4 FbMask;
	vec4 HalfTexel;
	vec4 MinMax;
	vec4 LODParams;
	vec4 STRange;
	ivec4 ChannelShuffle;
	vec2 ChannelShuffleOffset;
	vec2 TCOffsetHack;
	vec2 STScale;
	mat4 DitherMatrix;
	vec4 ScaleFactor;
	float LineCovScale;
};

layout(location = 0) in vec4 v_t;
layout(location = 1) in vec4 v_c;
layout(location = 2) flat in vec4 v_fc;
layout(location = 3) in float v_f;
layout(location = 4) noperspective in float v_cov;

layout(set = 1, binding = 0) uniform sampler2D Texture;
layout(set = 1, binding = 1) uniform texture2D Palette;
layout(set = 1, binding = 3) uniform texture2D PrimIDImage;

// The shader reads the colour target when blending with it, masking against it or sampling it.
#define SW_BLEND (PS_ABE != 0 && !(PS_BLEND_A == 0 && PS_BLEND_B == 0 && PS_BLEND_D == 0))
#define BLEND_READS_DST (SW_BLEND && ((PS_BLEND_A & 1) != 0 || (PS_BLEND_B & 1) != 0 || (PS_BLEND_C & 1) != 0 || (PS_BLEND_D & 1) != 0))
// Alpha-test failures that keep part of the target write those parts back from what the target holds.
#define AFAIL_KEEPS_COLOUR (PS_AFAIL == 2 || PS_AFAIL == 3 || PS_AFAIL == 5)
#define AFAIL_KEEPS_DEPTH (PS_AFAIL == 1 || PS_AFAIL == 5)
#define NEEDS_RT (PS_FBMASK != 0 || PS_TEX_IS_FB != 0 || BLEND_READS_DST || (PS_A_MASKED != 0 && (PS_BLEND_C & 1) != 0) || PS_DATE >= 5 || AFAIL_KEEPS_COLOUR)
// The shader reads the depth target for its own depth test, to keep the depth of failing pixels, or for
// edge coverage against the stored depth.
#define SW_DEPTH_TEST (PS_ZTST == 2 || PS_ZTST == 3)
#define NEEDS_DEPTH (SW_DEPTH_TEST || AFAIL_KEEPS_DEPTH || PS_AA1 == 3)
#define WRITES_DEPTH (PS_ZCLAMP != 0 || PS_ZFLOOR != 0 || AFAIL_KEEPS_DEPTH || PS_AA1 == 3)

#if PS_ROV_COLOR
layout(set = 1, binding = 5, rgba8) uniform coherent image2D RovColor;
#endif
#if PS_ROV_DEPTH
layout(set = 1, binding = 6, r32f) uniform coherent image2D RovDepth;
#endif

#if NEEDS_RT && PS_ROV_COLOR
// Ordered access: the target is read where it is written, in the storage image.
vec4 read_rt() { return imageLoad(RovColor, ivec2(gl_FragCoord.xy)); }
#elif NEEDS_RT
#if !defined(DISABLE_TEXTURE_BARRIER) && !defined(HAS_FEEDBACK_LOOP_LAYOUT)
layout(input_attachment_index = 0, set = 1, binding = 2) uniform subpassInput RtSampler;
vec4 read_rt() { return subpassLoad(RtSampler); }
#else
layout(set = 1, binding = 2) uniform texture2D RtSampler;
vec4 read_rt() { return texelFetch(RtSampler, ivec2(gl_FragCoord.xy), 0); }
#endif
#endif

#if NEEDS_DEPTH && PS_ROV_DEPTH
float read_depth() { return imageLoad(RovDepth, ivec2(gl_FragCoord.xy)).r; }
#elif NEEDS_DEPTH
#if !defined(DISABLE_TEXTURE_BARRIER) && !defined(HAS_FEEDBACK_LOOP_LAYOUT)
// The render pass keeps input slot 0 for the colour target, so the depth is always the second.
layout(input_attachment_index = 1, set = 1, binding = 4) uniform subpassInput DepthSampler;
float read_depth() { return subpassLoad(DepthSampler).r; }
#else
layout(set = 1, binding = 4) uniform texture2D DepthSampler;
float read_depth() { return texelFetch(DepthSampler, ivec2(gl_FragCoord.xy), 0).r; }
#endif
#endif

#if PS_DATE == 1 || PS_DATE == 2
layout(location = 0) out float o_primid;
#elif !PS_NO_COLOR && !PS_ROV_COLOR
layout(location = 0, index = 0) out vec4 o_col0;
#if !PS_NO_COLOR1
layout(location = 0, index = 1) out vec4 o_col1;
#endif
#endif

vec4 fetch_raw(vec2 uv)
{
#if PS_MANUAL_LOD
	// The GS's level of detail, K - 2^L log2 Q, counted from the first level the texture holds.
	float gs_lod = LODParams.x - LODParams.y * log2(abs(v_t.w));
	return textureLod(Texture, uv, clamp(gs_lod, LODParams.z, LODParams.w) - LODParams.z);
#elif PS_AUTOMATIC_LOD
	return texture(Texture, uv);
#else
	return textureLod(Texture, uv, 0.0);
#endif
}

#if PS_ANISOTROPIC_FILTERING
// The footprint's longer axis, taken before anything can discard (derivatives need the whole quad).
vec2 aniso_axis;

// Anisotropic filtering in the shader (the sampler filters isotropically): taps spread evenly along the
// longer axis of the pixel's footprint, averaged.
vec4 fetch_filtered(vec2 uv)
{
	vec4 sum = vec4(0.0);
	for (int i = 0; i < PS_ANISOTROPIC_FILTERING; ++i)
		sum += fetch_raw(uv + aniso_axis * ((float(i) + 0.5) / float(PS_ANISOTROPIC_FILTERING) - 0.5));
	return sum / float(PS_ANISOTROPIC_FILTERING);
}
#else
vec4 fetch_filtered(vec2 uv) { return fetch_raw(uv); }
#endif

float wrap_coord(float c, int mode, float lo, float hi)
{
	if (mode == 1)
		return clamp(c, 0.0, 1.0);
	if (mode == 2)
		return clamp(c, lo, hi);
	if (mode == 3)
	{
		// Region repeat: texel coordinates masked and offset.
		int t = int(floor(c * 1024.0));
		return float((t & int(lo)) | int(hi)) / 1024.0;
	}
	return c;
}

vec2 tex_coord()
{
#if PS_FST
	vec2 uv = v_t.xy;
#else
	vec2 uv = v_t.xy / v_t.w;
#endif
#if PS_TCOFFSETHACK
	uv += TCOffsetHack;
#endif
#if PS_ADJS
	uv.x = (uv.x - STRange.x) * STRange.z;
#endif
#if PS_ADJT
	uv.y = (uv.y - STRange.y) * STRange.w;
#endif
#if PS_REGION_RECT
	uv = clamp(uv, MinMax.xy, MinMax.zw);
#endif
	uv.x = wrap_coord(uv.x, PS_WMS, MinMax.x, MinMax.z);
	uv.y = wrap_coord(uv.y, PS_WMT, MinMax.y, MinMax.w);
	return uv;
}

// A depth texel as the colour the GS would read from the same memory.
vec4 depth_as_colour(float d)
{
	// Every format's Z is stored as Z / 2^32 (the vertex stage's scale).
	uint z = uint(min(d * exp2(32.0), 4294967040.0));
#if PS_DEPTH_FMT == 1
	return vec4(uvec4(z, z >> 8, z >> 16, z >> 24) & 0xFFu) / 255.0;
#elif PS_DEPTH_FMT == 2
	z &= 0xFFFFu;
	return vec4(uvec4(z << 3, z >> 2, z >> 7, (z >> 15) * 255u) & 0xF8u) / 255.0 + vec4(0.0, 0.0, 0.0, float(z >> 15) * 7.0 / 255.0);
#else
	return vec4(d);
#endif
}

// The texel as 0-255 channels.
vec4 sample_texture()
{
	vec2 uv = tex_coord();
#if PS_TEX_IS_FB && NEEDS_RT
	vec4 t = read_rt();
#else
	vec4 t = fetch_filtered(uv);
#endif
#if PS_DEPTH_FMT != 0
	t = depth_as_colour(t.r);
#endif
#if PS_PAL_FMT != 0 && PS_CHANNEL_FETCH >= 1 && PS_CHANNEL_FETCH <= 4
	// One channel of a 32-bit target read as 8-bit indices: its byte through the palette.
	float index = PS_CHANNEL_FETCH == 1 ? t.r : (PS_CHANNEL_FETCH == 2 ? t.g : (PS_CHANNEL_FETCH == 3 ? t.b : t.a));
	t = texelFetch(Palette, ivec2(int(index * 255.0 + 0.5), 0), 0);
#elif PS_PAL_FMT != 0
	t = texelFetch(Palette, ivec2(int(t.a * 255.0 + 0.5), 0), 0);
#endif
	t *= 255.0;
#if PS_PAL_FMT != 0 && PS_CHANNEL_FETCH >= 1 && PS_CHANNEL_FETCH <= 4
#elif PS_CHANNEL_FETCH == 1
	t = t.rrrr;
#elif PS_CHANNEL_FETCH == 2
	t = t.gggg;
#elif PS_CHANNEL_FETCH == 3
	t = t.bbbb;
#elif PS_CHANNEL_FETCH == 4
	t = t.aaaa;
#elif PS_CHANNEL_FETCH == 5
	t = vec4(t.rgb, t.a);
#elif PS_CHANNEL_FETCH == 6
	t = vec4(t.g, t.g, t.b, t.b);
#endif
#if PS_AEM_FMT == 1
	// 24-bit texels take TA0 as alpha (none when AEM and the colour is black).
	t.a = (PS_AEM != 0 && all(equal(t.rgb, vec3(0.0)))) ? 0.0 : TA_MaxDepth_Af.x * 255.0;
#elif PS_AEM_FMT == 2
	t.a = t.a >= 128.0 ? TA_MaxDepth_Af.y * 255.0 : ((PS_AEM != 0 && all(equal(t.rgb, vec3(0.0)))) ? 0.0 : TA_MaxDepth_Af.x * 255.0);
#endif
#if PS_READ16_SRC
	t = floor(t / 8.0) * 8.0;
#endif
#if PS_RTA_SRC_CORRECTION
	t.a = t.a * 128.0 / 255.0;
#endif
	return t;
}

vec4 texture_function(vec4 c, vec4 t)
{
#if PS_TFX == 0
	vec4 r = vec4(t.rgb * c.rgb / 128.0, PS_TCC != 0 ? t.a * c.a / 128.0 : c.a);
#elif PS_TFX == 1
	vec4 r = vec4(t.rgb, PS_TCC != 0 ? t.a : c.a);
#elif PS_TFX == 2
	vec4 r = vec4(t.rgb * c.rgb / 128.0 + c.a, PS_TCC != 0 ? t.a + c.a : c.a);
#elif PS_TFX == 3
	vec4 r = vec4(t.rgb * c.rgb / 128.0 + c.a, PS_TCC != 0 ? t.a : c.a);
#else
	vec4 r = c;
#endif
	return min(r, vec4(255.0));
}

#if PS_SHUFFLE
// The draw sees its 32-bit target as 16-bit pixels: red-green holds one, blue-alpha the next, and it moves
// those halves. Bit 1 of process_rg / process_ba: that half of the target is written; bit 0: that half of
// the texel is read.
vec4 shuffle_halves(vec4 t)
{
#if PS_DEPTH_SHUFFLE_HLE || PS_DEPTH_SHUFFLE_MASKED_HLE
	// From a depth source the whole Z goes across as its colour bytes; nothing moves between halves.
	return t;
#else
	vec2 rg = t.rg, ba = t.ba;
#if PS_READ16_SRC
	// A 16-bit texel: its 5:5:5:1 value is the two bytes of the half it is written to.
	uvec4 q = uvec4(t);
	uint v = (q.r >> 3) | ((q.g >> 3) << 5) | ((q.b >> 3) << 10) | ((q.a >> 7) << 15);
	rg = ba = vec2(v & 0xFFu, v >> 8);
#endif
	vec4 c = vec4(rg, ba);
#if PS_SHUFFLE_SAME
	// Both halves take the one half the draw reads.
	c = ((PS_PROCESS_BA & 1) != 0 && (PS_PROCESS_RG & 1) == 0) ? vec4(ba, ba) : vec4(rg, rg);
#elif PS_SHUFFLE_ACROSS
	if ((PS_PROCESS_RG & 2) != 0 && (PS_PROCESS_BA & 1) != 0)
		c.rg = ba;
	if ((PS_PROCESS_BA & 2) != 0 && (PS_PROCESS_RG & 1) != 0)
		c.ba = rg;
#endif
	return c;
#endif
}
#endif

bool alpha_passes(float a)
{
	float aref = FogColor_AREF.a;
#if PS_ATST == 1
	return a <= aref;
#elif PS_ATST == 2
	return a >= aref;
#elif PS_ATST == 3
	return abs(a - aref) < 0.5;
#elif PS_ATST == 4
	return abs(a - aref) >= 0.5;
#else
	return true;
#endif
}

// The factor C with 128 as 1.0; Af comes as a fraction already.
float blend_c(vec4 cs, vec4 cd)
{
#if PS_FIXED_ONE_A
	return 1.0;
#elif PS_BLEND_C == 0
	return cs.a / 128.0;
#elif PS_BLEND_C == 1
	return cd.a / 128.0;
#else
	return TA_MaxDepth_Af.w;
#endif
}

vec3 blend_abd(int code, vec4 cs, vec4 cd)
{
	return code == 0 ? cs.rgb : (code == 1 ? cd.rgb : vec3(0.0));
}

void main()
{
	// Every read and write of the ordered-access images lies inside the interlock (the prelude enables it
	// only on devices that have it: elsewhere these variants do not build and their draws are skipped).
#if PS_ROV_COLOR || PS_ROV_DEPTH
	beginInvocationInterlockARB();
#endif
#if PS_ANISOTROPIC_FILTERING
	{
		vec2 uv = PS_FST != 0 ? v_t.xy : v_t.xy / v_t.w;
		vec2 dx = dFdx(uv), dy = dFdy(uv);
		vec2 size = vec2(textureSize(Texture, 0));
		aniso_axis = dot(dx * size, dx * size) >= dot(dy * size, dy * size) ? dx : dy;
	}
#endif
#if PS_SCANMSK == 2
	if ((int(gl_FragCoord.y) & 1) == 0)
		discard;
#elif PS_SCANMSK == 3
	if ((int(gl_FragCoord.y) & 1) != 0)
		discard;
#endif

#if PS_DATE == 3
	// Only the primitive that first made the destination alpha pass may draw.
	if (float(gl_PrimitiveID) > texelFetch(PrimIDImage, ivec2(gl_FragCoord.xy), 0).r)
		discard;
#endif

#if NEEDS_RT
	vec4 rt_raw = read_rt();
	vec4 cd = rt_raw * 255.0;
#if PS_COLCLIP_HW
	// The colour-clip texture holds the colour past 255 in 16 bits.
	cd.rgb = rt_raw.rgb * 65535.0;
#endif
#if PS_RTA_CORRECTION
	cd.a = cd.a * 128.0 / 255.0;
#endif
#else
	vec4 cd = vec4(0.0);
#endif

#if PS_WRITE_RG
	// A 16-bit draw into the red-green half: that pixel's alpha bit is green's top bit.
	float dst_alpha = cd.g;
#else
	float dst_alpha = cd.a;
#endif
#if PS_DATE == 5
	if (dst_alpha >= 128.0)
		discard;
#elif PS_DATE == 6
	if (dst_alpha < 128.0)
		discard;
#endif

#if PS_IIP
	vec4 c = v_c;
#else
	vec4 c = v_fc;
#endif
#if PS_TFX != 4
	c = texture_function(c, sample_texture());
#endif
#if PS_SHUFFLE
	c = shuffle_halves(c);
#endif

	bool alpha_pass = alpha_passes(c.a);
#if PS_AFAIL == 0
	if (!alpha_pass)
		discard;
#endif

#if PS_FOG
	c.rgb = mix(FogColor_AREF.rgb, c.rgb, v_f);
#endif

#if PS_DITHER == 1
	// Scaled: each cell of the pattern covers a GS pixel of the upscaled target.
	ivec2 dp = ivec2(gl_FragCoord.xy / ScaleFactor.z) & 3;
#elif PS_DITHER != 0
	ivec2 dp = ivec2(gl_FragCoord.xy) & 3;
#endif
#if PS_DITHER != 0
	float dither = DitherMatrix[dp.y][dp.x];
#if PS_DITHER_ADJUST
	dither *= ScaleFactor.x;
#endif
	c.rgb += dither;
#endif

#if PS_AA1 == 1
	// Edge coverage takes the alpha's place, 128 for a fully covered pixel.
	c.a = floor(clamp((1.0 - abs(v_cov)) * LineCovScale, 0.0, 1.0) * 128.0 + 0.5);
#elif PS_AA1 == 2 || PS_AA1 == 3
	c.a = floor(clamp(1.0 - abs(v_cov), 0.0, 1.0) * 128.0 + 0.5);
#endif
	float as = c.a;
	// The second output: the factor the device blends by, C with 1.0 as 1.0.
	float as1 = as / 128.0;
	float blend_f = blend_c(c, cd);
#if SW_BLEND
	{
		vec3 a = blend_abd(PS_BLEND_A, c, cd);
		vec3 b = blend_abd(PS_BLEND_B, c, cd);
		vec3 d = blend_abd(PS_BLEND_D, c, cd);
		// With PABE only pixels whose alpha has its top bit set are blended.
		if (PS_PABE == 0 || as >= 128.0)
			c.rgb = (a - b) * blend_f + d;
#if PS_ROUND_INV
		c.rgb = ceil(c.rgb);
#else
		c.rgb = floor(c.rgb);
#endif
	}
#endif
	// What the shader gives the device's blend where it completes or splits the equation.
#if PS_COLCLIP_HW
	const float one = 65535.0;
#else
	const float one = 255.0;
#endif
#if PS_BLEND_MIX == 0 && PS_BLEND_HW == 1
	c.rgb = vec3(one);
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 2
	// C above 1.0: the source carries the part the factor cannot.
	c.rgb = vec3(max(blend_f - 1.0, 0.0) * one);
	as1 = min(blend_f, 1.0);
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 3
	c.rgb *= 2.0;
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 4
	c.rgb = vec3(one * 0.5);
	as1 = blend_f * 0.5;
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 5
	c.rgb = c.rgb * blend_f * 0.5;
	as1 = (blend_f - 1.0) * 0.5;
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 6
	c.rgb = c.rgb * (blend_f - 1.0) * 0.5;
	as1 = blend_f * 0.5;
#elif PS_BLEND_MIX != 0 && PS_BLEND_HW == 1
	as1 = blend_f - 1.0;
#endif

#if PS_COLCLIP && !PS_COLCLIP_HW
	// Wrapped the way the GS's 9-bit colour wraps before it is clamped off.
	c.rgb = mod(c.rgb, 256.0);
#endif
	c.rgb = PS_COLCLIP_HW != 0 ? c.rgb : clamp(c.rgb, 0.0, 255.0);

#if PS_FBA
	c.a = c.a < 128.0 ? c.a + 128.0 : c.a;
#endif

#if PS_FBMASK
	uvec4 src = uvec4(c);
	uvec4 dst = uvec4(cd);
	uvec4 mask = uvec4(FbMask);
	c = vec4((src & ~mask) | (dst & mask));
#endif

#if PS_RTA_CORRECTION
	float out_a = c.a / 128.0;
#else
	float out_a = c.a / 255.0;
#endif
#if PS_COLCLIP_HW
	vec4 out_c = vec4(c.rgb / 65535.0, out_a);
#else
	vec4 out_c = vec4(c.rgb / 255.0, out_a);
#endif

	float z = gl_FragCoord.z;
#if PS_ZFLOOR
	z = floor(z * exp2(32.0)) * exp2(-32.0);
#endif
#if PS_ZCLAMP
	z = min(z, TA_MaxDepth_Af.z);
#endif
#if SW_DEPTH_TEST
	{
		// The pipeline passes every depth; the shader tests against the target it reads.
		float zd = read_depth();
		if (PS_ZTST == 2 ? z < zd : z <= zd)
			discard;
	}
#endif
#if AFAIL_KEEPS_DEPTH
	if (!alpha_pass)
		z = read_depth();
#endif
#if PS_AA1 == 3
	// Outside the triangle the edge strips test the depth but keep what is stored.
	if (v_cov > 0.0)
	{
		float zd = read_depth();
		if (z < zd)
			discard;
		z = zd;
	}
#endif
#if WRITES_DEPTH
	gl_FragDepth = z;
#endif

#if PS_AFAIL == 2
	// Depth only: the target's colour goes back unchanged.
	if (!alpha_pass)
		out_c = rt_raw;
#elif PS_AFAIL == 3 || PS_AFAIL == 5
	// Colour only: the alpha channel keeps what the target holds.
	if (!alpha_pass)
		out_c.a = rt_raw.a;
#endif

#if PS_DATE == 1 || PS_DATE == 2
	o_primid = float(gl_PrimitiveID);
#else
#if PS_ROV_DEPTH == 1
	imageStore(RovDepth, ivec2(gl_FragCoord.xy), vec4(z));
#endif
#if PS_ROV_COLOR && !PS_NO_COLOR
	imageStore(RovColor, ivec2(gl_FragCoord.xy), out_c);
#elif !PS_NO_COLOR
	o_col0 = out_c;
#if !PS_NO_COLOR1
	// The second source's alpha is the GS alpha with 128 as 1.0, for blending by source alpha. Colour only
	// by dual-source blending instead puts the test result there (alpha blended by As1), the GS alpha in RGB.
#if PS_AFAIL == 4
	o_col1 = vec4(vec3(as1), alpha_pass ? 1.0 : 0.0);
#else
	o_col1 = vec4(as1);
#endif
#endif
#endif
#if PS_ROV_COLOR || PS_ROV_DEPTH
	endInvocationInterlockARB();
#endif
#endif
}

#endif
