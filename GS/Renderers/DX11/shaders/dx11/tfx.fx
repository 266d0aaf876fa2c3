// The hardware draw's shaders on Direct3D. The device compiles this text with VERTEX_SHADER or
// PIXEL_SHADER and one macro per selector field (VS_* or PS_*); Direct3D 12 adds DX12.
//
// Vertices are 32 bytes: ST (2 floats), RGBA (4 bytes), Q (float), XY (2 x u16, 12.4 fixed point), Z (u32),
// UV (2 x u16, 12.4 texels), FOG (4 bytes, the factor in the last). Colours are 0-255 with 128 as 1.0 for
// alpha and texture modulation, as on the GS.
//
// Slots: vertex constants b0, expansion constants b1, expanded vertices t0, their indices t5; pixel
// constants b0, the texture t0 with its sampler s0, the palette t1, the colour target's copy t2, the
// primitive-ID image t3, the depth target's copy t4, ordered-access colour u0 and depth u1.

#ifndef DX12
#define DX12 0
#endif

#ifdef VERTEX_SHADER

cbuffer cb_vs : register(b0)
{
	float2 VertexScale;
	float2 VertexOffset;
	float2 TextureScale;
	float2 TextureOffset;
	float2 PointSize;
	uint MaxDepth;
	float LineAA1Width;
};

struct VS_OUTPUT
{
	float4 p : SV_Position;
	float4 t : TEXCOORD0;
	float4 c : COLOR0;
	nointerpolation float4 fc : COLOR1;
	float f : TEXCOORD1;
	// Signed distance across an edge-covered line, -1 to 1 over its width; 0 elsewhere (full coverage).
	noperspective float cov : TEXCOORD2;
};

struct Vert
{
	float2 st;
	float4 c;
	float q;
	float2 p;
	uint z;
	float2 uv;
	float f;
};

VS_OUTPUT emit(Vert v, float2 pixel_offset)
{
	VS_OUTPUT o;
	float2 p = v.p * VertexScale - VertexOffset + pixel_offset;
	float z = float(min(v.z, MaxDepth)) * exp2(-32.0f);
	// The renderer's scale puts the top row at -1; Direct3D's clip space has it at +1.
	o.p = float4(p.x, -p.y, z, 1.0f);
#if VS_TME
#if VS_FST
	// Integer UV in 1/16 texels.
	o.t = float4(v.uv * TextureScale + TextureOffset, 0.0f, 1.0f);
#else
	o.t = float4(v.st, 0.0f, v.q);
#endif
#else
	o.t = float4(0.0f, 0.0f, 0.0f, 1.0f);
#endif
	o.c = v.c;
	o.fc = v.c;
	o.f = v.f;
	o.cov = 0.0f;
	return o;
}

#if VS_EXPAND == 0

struct VS_INPUT
{
	float2 st : TEXCOORD0;
	uint4 c : COLOR0;
	float q : TEXCOORD1;
	uint2 p : POSITION0;
	uint z : POSITION1;
	uint2 uv : TEXCOORD2;
	float4 f : COLOR1;
};

VS_OUTPUT vs_main(VS_INPUT input)
{
	Vert v;
	v.st = input.st;
	v.c = float4(input.c);
	v.q = input.q;
	v.p = float2(input.p);
	v.z = input.z;
	v.uv = float2(input.uv);
	v.f = input.f.a;
	return emit(v, float2(0.0f, 0.0f));
}

#else

struct RawVertex
{
	float2 st;
	uint rgba;
	float q;
	uint xy;
	uint z;
	uint uv;
	uint fog;
};
StructuredBuffer<RawVertex> vertex_buffer : register(t0);
#if VS_EXPAND == 5
// The draw's 16-bit indices, two to a word.
StructuredBuffer<uint> index_words : register(t5);
uint read_index(uint i)
{
	uint w = index_words[i >> 1];
	return (i & 1u) != 0u ? w >> 16 : w & 0xFFFFu;
}
#endif
cbuffer cb_expand : register(b1)
{
	uint BaseVertex;
	uint FirstIndex;
};

Vert load_vertex(uint index)
{
	RawVertex r = vertex_buffer[BaseVertex + index];
	Vert v;
	v.st = r.st;
	v.c = float4(uint4(r.rgba, r.rgba >> 8, r.rgba >> 16, r.rgba >> 24) & 0xFFu);
	v.q = r.q;
	v.p = float2(uint2(r.xy & 0xFFFFu, r.xy >> 16));
	v.z = r.z;
	v.uv = float2(uint2(r.uv & 0xFFFFu, r.uv >> 16));
	v.f = float(r.fog >> 24) / 255.0f;
	return v;
}

VS_OUTPUT vs_main_expand(uint vid : SV_VertexID)
{
	VS_OUTPUT o;
#if VS_EXPAND == 3
	// Sprites: two vertices give the corners of a quad of four.
	uint corner = vid & 3u;
	uint sprite = vid >> 2;
	Vert a = load_vertex(sprite * 2u);
	Vert b = load_vertex(sprite * 2u + 1u);
	Vert v = b;
	bool right = (corner & 1u) != 0u;
	bool bottom = (corner & 2u) != 0u;
	v.p = float2(right ? b.p.x : a.p.x, bottom ? b.p.y : a.p.y);
	v.st = float2(right ? b.st.x : a.st.x, bottom ? b.st.y : a.st.y);
	v.uv = float2(right ? b.uv.x : a.uv.x, bottom ? b.uv.y : a.uv.y);
	o = emit(v, float2(0.0f, 0.0f));
#elif VS_EXPAND == 1
	// Points: a quad of the point size around the vertex.
	uint corner = vid & 3u;
	Vert v = load_vertex(vid >> 2);
	float2 offset = (float2(corner & 1u, corner >> 1) * 2.0f - 1.0f) * PointSize * 0.5f;
	o = emit(v, offset);
#elif VS_EXPAND == 4
	// Lines with edge coverage: index 4v + corner, corners 0 and 1 at a line's first vertex, 2 and 3 at its
	// second, odd corners on the left of the direction; the quad reaches LineAA1Width pixels to each side.
	uint corner = vid & 3u;
	uint vi = vid >> 2;
	Vert v = load_vertex(vi);
	Vert other = load_vertex(corner < 2u ? vi + 1u : vi - 1u);
	float2 d = corner < 2u ? other.p - v.p : v.p - other.p;
	float side = (corner & 1u) != 0u ? 1.0f : -1.0f;
	float2 n = normalize(float2(-d.y, d.x) + 1e-6f) * LineAA1Width * 16.0f * side;
	o = emit(v, n * VertexScale);
	o.cov = side;
#elif VS_EXPAND == 2
	// Lines: a quad one line width across, perpendicular to the line.
	uint corner = vid & 3u;
	uint line_index = vid >> 2;
	Vert a = load_vertex(line_index * 2u);
	Vert b = load_vertex(line_index * 2u + 1u);
	float2 d = (b.p - a.p) * VertexScale;
	float2 n = normalize(float2(-d.y, d.x) + 1e-6f) * PointSize * 0.5f;
	Vert v = (corner & 1u) != 0u ? b : a;
	o = emit(v, (corner & 2u) != 0u ? n : -n);
#else
	// Triangles with edge coverage, 13 triangles each: the triangle itself, a band LineAA1Width pixels wide
	// outside each edge (two triangles), and two triangles filling the gap between the bands at each
	// corner. Coverage falls from the triangle's edge to the band's outer side.
	uint first = FirstIndex + vid / 39u * 3u;
	uint part = vid % 39u / 3u;
	uint corner = vid % 3u;
	Vert t[3];
	[unroll] for (uint i = 0u; i < 3u; ++i)
		t[i] = load_vertex(read_index(first + i));
	// Outward normals of the edges t[e] -> t[e + 1], in 12.4 units of the band's width.
	float winding = sign((t[1].p.x - t[0].p.x) * (t[2].p.y - t[0].p.y) - (t[1].p.y - t[0].p.y) * (t[2].p.x - t[0].p.x));
	float2 n[3];
	[unroll] for (uint e = 0u; e < 3u; ++e)
	{
		float2 d = t[(e + 1u) % 3u].p - t[e].p;
		n[e] = normalize(float2(d.y, -d.x) * winding + 1e-6f) * LineAA1Width * 16.0f;
	}
	Vert v = t[0];
	float2 offset = float2(0.0f, 0.0f);
	if (part == 0u)
	{
		v = t[corner];
	}
	else if (part <= 6u)
	{
		// Band of edge e, (A, B, A') then (B, A', B'): which end each corner is and whether it lies outside.
		uint e = (part - 1u) / 2u;
		bool second = ((part - 1u) & 1u) != 0u;
		uint end_ = second ? (corner == 1u ? 0u : 1u) : (corner == 1u ? 1u : 0u);
		bool outer = second ? corner != 0u : corner == 2u;
		v = t[(e + end_) % 3u];
		offset = outer ? n[e] : float2(0.0f, 0.0f);
	}
	else
	{
		// Corner c between the bands of the edge ending there and the edge starting there.
		uint c = (part - 7u) / 2u;
		float2 before = n[(c + 2u) % 3u];
		float2 after = n[c];
		v = t[c];
		if ((part - 7u) % 2u == 0u)
			offset = corner == 0u ? float2(0.0f, 0.0f) : (corner == 1u ? before : after);
		else
			offset = corner == 0u ? before : (corner == 1u ? after : normalize(before + after + 1e-6f) * length(after));
	}
	o = emit(v, offset * VertexScale);
	o.cov = all(offset == float2(0.0f, 0.0f)) ? 0.0f : 1.0f;
#endif
	return o;
}

#endif

#endif

#ifdef PIXEL_SHADER

cbuffer cb_ps : register(b0)
{
	float4 FogColor_AREF;
	float4 WH;
	float4 TA_MaxDepth_Af;
	int4 FbMask;
	float4 HalfTexel;
	float4 MinMax;
	float4 LODParams;
	float4 STRange;
	int4 ChannelShuffle;
	float2 ChannelShuffleOffset;
	float2 TCOffsetHack;
	float2 STScale;
	float4 DitherMatrix[4];
	float4 ScaleFactor;
	float LineCovScale;
};

struct PS_INPUT
{
	float4 p : SV_Position;
	float4 t : TEXCOORD0;
	float4 c : COLOR0;
	nointerpolation float4 fc : COLOR1;
	float f : TEXCOORD1;
	noperspective float cov : TEXCOORD2;
#if PS_DATE == 1 || PS_DATE == 2 || PS_DATE == 3
	uint primid : SV_PrimitiveID;
#endif
};

Texture2D<float4> Texture : register(t0);
SamplerState TextureSampler : register(s0);
Texture2D<float4> Palette : register(t1);
Texture2D<float4> RtTexture : register(t2);
Texture2D<float> PrimIDImage : register(t3);
Texture2D<float4> DepthTexture : register(t4);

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
// Clamping and flooring only lower the rasterized depth, so the device may keep its early depth test.
#define DEPTH_ONLY_LOWERED (PS_HAS_CONSERVATIVE_DEPTH && !AFAIL_KEEPS_DEPTH && PS_AA1 != 3)
#define WRITES_COLOUR (PS_DATE != 1 && PS_DATE != 2 && !PS_NO_COLOR && !PS_ROV_COLOR)

#if PS_ROV_COLOR
RasterizerOrderedTexture2D<float4> RovColor : register(u0);
#endif
#if PS_ROV_DEPTH
RasterizerOrderedTexture2D<float> RovDepth : register(u1);
#endif

#if NEEDS_RT && PS_ROV_COLOR
// Ordered access: the target is read where it is written.
float4 read_rt(float4 pos) { return RovColor[uint2(pos.xy)]; }
#elif NEEDS_RT
// Direct3D has no texture barrier: the device binds a copy of the target taken before the draw.
float4 read_rt(float4 pos) { return RtTexture.Load(int3(pos.xy, 0)); }
#endif

#if NEEDS_DEPTH && PS_ROV_DEPTH
float read_depth(float4 pos) { return RovDepth[uint2(pos.xy)]; }
#elif NEEDS_DEPTH
// 1: the depth target itself is bound as input while it is drawn (a feedback loop the device allows);
// 2: a copy of it taken before the draw. Both sit in the same slot.
float read_depth(float4 pos) { return DepthTexture.Load(int3(pos.xy, 0)).r; }
#endif

struct PS_OUTPUT
{
#if PS_DATE == 1 || PS_DATE == 2
	float primid : SV_Target0;
#elif WRITES_COLOUR
	float4 c0 : SV_Target0;
#if !PS_NO_COLOR1
	float4 c1 : SV_Target1;
#endif
#endif
#if WRITES_DEPTH && DEPTH_ONLY_LOWERED
	float depth : SV_DepthLessEqual;
#elif WRITES_DEPTH
	float depth : SV_Depth;
#endif
#if !(PS_DATE == 1 || PS_DATE == 2) && !WRITES_COLOUR && !WRITES_DEPTH
	// Nothing reaches a target: the draw fills the ordered-access images or only tests.
	float unused : SV_Target7;
#endif
};

float2 texture_size()
{
	uint w, h;
	Texture.GetDimensions(w, h);
	return float2(w, h);
}

float4 fetch_raw(float2 uv, float q)
{
#if PS_POINT_SAMPLER
	// The sampler filters, but this draw wants the nearest texel: take its centre.
	float2 size = texture_size();
	uv = (floor(uv * size) + 0.5f) / size;
#endif
#if PS_MANUAL_LOD
	// The GS's level of detail, K - 2^L log2 Q, counted from the first level the texture holds.
	float gs_lod = LODParams.x - LODParams.y * log2(abs(q));
	return Texture.SampleLevel(TextureSampler, uv, clamp(gs_lod, LODParams.z, LODParams.w) - LODParams.z);
#elif PS_AUTOMATIC_LOD
	return Texture.Sample(TextureSampler, uv);
#else
	return Texture.SampleLevel(TextureSampler, uv, 0.0f);
#endif
}

#if PS_ANISOTROPIC_FILTERING
// Anisotropic filtering in the shader (the sampler filters isotropically): taps spread evenly along the
// longer axis of the pixel's footprint, averaged. The axis is taken before anything can discard.
float4 fetch_filtered(float2 uv, float q, float2 aniso_axis)
{
	float4 sum = float4(0.0f, 0.0f, 0.0f, 0.0f);
	for (int i = 0; i < PS_ANISOTROPIC_FILTERING; ++i)
		sum += fetch_raw(uv + aniso_axis * ((float(i) + 0.5f) / float(PS_ANISOTROPIC_FILTERING) - 0.5f), q);
	return sum / float(PS_ANISOTROPIC_FILTERING);
}
#else
float4 fetch_filtered(float2 uv, float q, float2 aniso_axis) { return fetch_raw(uv, q); }
#endif

float wrap_coord(float c, int mode, float lo, float hi)
{
	if (mode == 1)
		return clamp(c, 0.0f, 1.0f);
	if (mode == 2)
		return clamp(c, lo, hi);
	if (mode == 3)
	{
		// Region repeat: texel coordinates masked and offset.
		int t = int(floor(c * 1024.0f));
		return float((t & int(lo)) | int(hi)) / 1024.0f;
	}
	return c;
}

float2 tex_coord(float4 vt)
{
#if PS_FST
	float2 uv = vt.xy;
#else
	float2 uv = vt.xy / vt.w;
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
float4 depth_as_colour(float d)
{
	// Every format's Z is stored as Z / 2^32 (the vertex stage's scale).
	uint z = uint(min(d * exp2(32.0f), 4294967040.0f));
#if PS_DEPTH_FMT == 1
	return float4(uint4(z, z >> 8, z >> 16, z >> 24) & 0xFFu) / 255.0f;
#elif PS_DEPTH_FMT == 2
	z &= 0xFFFFu;
	return float4(uint4(z << 3, z >> 2, z >> 7, (z >> 15) * 255u) & 0xF8u) / 255.0f +
	       float4(0.0f, 0.0f, 0.0f, float(z >> 15) * 7.0f / 255.0f);
#else
	return float4(d, d, d, d);
#endif
}

// The texel as 0-255 channels.
float4 sample_texture(PS_INPUT input, float2 aniso_axis)
{
	float2 uv = tex_coord(input.t);
#if PS_TEX_IS_FB && NEEDS_RT
	float4 t = read_rt(input.p);
#else
	float4 t = fetch_filtered(uv, input.t.w, aniso_axis);
#endif
#if PS_DEPTH_FMT != 0
	t = depth_as_colour(t.r);
#endif
#if PS_PAL_FMT != 0
	t = Palette.Load(int3(int(t.a * 255.0f + 0.5f), 0, 0));
#endif
	t *= 255.0f;
#if PS_CHANNEL_FETCH == 1
	t = t.rrrr;
#elif PS_CHANNEL_FETCH == 2
	t = t.gggg;
#elif PS_CHANNEL_FETCH == 3
	t = t.bbbb;
#elif PS_CHANNEL_FETCH == 4
	t = t.aaaa;
#elif PS_CHANNEL_FETCH == 6
	t = float4(t.g, t.g, t.b, t.b);
#endif
#if PS_AEM_FMT == 1
	// 24-bit texels take TA0 as alpha (none when AEM and the colour is black).
	t.a = (PS_AEM != 0 && all(t.rgb == 0.0f)) ? 0.0f : TA_MaxDepth_Af.x * 255.0f;
#elif PS_AEM_FMT == 2
	t.a = t.a >= 128.0f ? TA_MaxDepth_Af.y * 255.0f : ((PS_AEM != 0 && all(t.rgb == 0.0f)) ? 0.0f : TA_MaxDepth_Af.x * 255.0f);
#endif
#if PS_READ16_SRC
	t = floor(t / 8.0f) * 8.0f;
#endif
#if PS_RTA_SRC_CORRECTION
	t.a = t.a * 128.0f / 255.0f;
#endif
	return t;
}

float4 texture_function(float4 c, float4 t)
{
#if PS_TFX == 0
	float4 r = float4(t.rgb * c.rgb / 128.0f, PS_TCC != 0 ? t.a * c.a / 128.0f : c.a);
#elif PS_TFX == 1
	float4 r = float4(t.rgb, PS_TCC != 0 ? t.a : c.a);
#elif PS_TFX == 2
	float4 r = float4(t.rgb * c.rgb / 128.0f + c.a, PS_TCC != 0 ? t.a + c.a : c.a);
#elif PS_TFX == 3
	float4 r = float4(t.rgb * c.rgb / 128.0f + c.a, PS_TCC != 0 ? t.a : c.a);
#else
	float4 r = c;
#endif
	return min(r, 255.0f);
}

#if PS_SHUFFLE
// The draw sees its 32-bit target as 16-bit pixels: red-green holds one, blue-alpha the next, and it moves
// those halves. Bit 1 of process_rg / process_ba: that half of the target is written; bit 0: that half of
// the texel is read.
float4 shuffle_halves(float4 t)
{
#if PS_MARROW_HLE || PS_KESTREL_HLE
	// From a depth source the whole Z goes across as its colour bytes; nothing moves between halves.
	return t;
#else
	float2 rg = t.rg;
	float2 ba = t.ba;
#if PS_READ16_SRC
	// A 16-bit texel: its 5:5:5:1 value is the two bytes of the half it is written to.
	uint4 q = uint4(t);
	uint v = (q.r >> 3) | ((q.g >> 3) << 5) | ((q.b >> 3) << 10) | ((q.a >> 7) << 15);
	rg = float2(v & 0xFFu, v >> 8);
	ba = rg;
#endif
	float4 c = float4(rg, ba);
#if PS_SHUFFLE_SAME
	// Both halves take the one half the draw reads.
	c = ((PS_PROCESS_BA & 1) != 0 && (PS_PROCESS_RG & 1) == 0) ? float4(ba, ba) : float4(rg, rg);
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
	return abs(a - aref) < 0.5f;
#elif PS_ATST == 4
	return abs(a - aref) >= 0.5f;
#else
	return true;
#endif
}

// The factor C with 128 as 1.0; Af comes as a fraction already.
float blend_c(float4 cs, float4 cd)
{
#if PS_FIXED_ONE_A
	return 1.0f;
#elif PS_BLEND_C == 0
	return cs.a / 128.0f;
#elif PS_BLEND_C == 1
	return cd.a / 128.0f;
#else
	return TA_MaxDepth_Af.w;
#endif
}

float3 blend_abd(int code, float4 cs, float4 cd)
{
	return code == 0 ? cs.rgb : (code == 1 ? cd.rgb : float3(0.0f, 0.0f, 0.0f));
}

PS_OUTPUT ps_main(PS_INPUT input)
{
	PS_OUTPUT output;
	float2 aniso_axis = float2(0.0f, 0.0f);
#if PS_ANISOTROPIC_FILTERING
	{
		float2 uv = PS_FST != 0 ? input.t.xy : input.t.xy / input.t.w;
		float2 dx = ddx(uv);
		float2 dy = ddy(uv);
		float2 size = texture_size();
		aniso_axis = dot(dx * size, dx * size) >= dot(dy * size, dy * size) ? dx : dy;
	}
#endif
#if PS_SCANMSK == 2
	if ((int(input.p.y) & 1) == 0)
		discard;
#elif PS_SCANMSK == 3
	if ((int(input.p.y) & 1) != 0)
		discard;
#endif

#if PS_DATE == 3
	// Only the primitive that first made the destination alpha pass may draw.
	if (float(input.primid) > PrimIDImage.Load(int3(input.p.xy, 0)))
		discard;
#endif

#if NEEDS_RT
	float4 rt_raw = read_rt(input.p);
	float4 cd = rt_raw * 255.0f;
#if PS_COLCLIP_HW
	// The colour-clip texture holds the colour past 255 in 16 bits.
	cd.rgb = rt_raw.rgb * 65535.0f;
#endif
#if PS_RTA_CORRECTION
	cd.a = cd.a * 128.0f / 255.0f;
#endif
#else
	float4 cd = float4(0.0f, 0.0f, 0.0f, 0.0f);
#endif

#if PS_WRITE_RG
	// A 16-bit draw into the red-green half: that pixel's alpha bit is green's top bit.
	float dst_alpha = cd.g;
#else
	float dst_alpha = cd.a;
#endif
#if PS_DATE == 5
	if (dst_alpha >= 128.0f)
		discard;
#elif PS_DATE == 6
	if (dst_alpha < 128.0f)
		discard;
#endif

#if PS_IIP
	float4 c = input.c;
#else
	float4 c = input.fc;
#endif
#if PS_TFX != 4
	c = texture_function(c, sample_texture(input, aniso_axis));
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
	c.rgb = lerp(FogColor_AREF.rgb, c.rgb, input.f);
#endif

#if PS_DITHER == 1
	// Scaled: each cell of the pattern covers a GS pixel of the upscaled target.
	int2 dp = int2(input.p.xy / ScaleFactor.z) & 3;
#elif PS_DITHER != 0
	int2 dp = int2(input.p.xy) & 3;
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
	c.a = floor(saturate((1.0f - abs(input.cov)) * LineCovScale) * 128.0f + 0.5f);
#elif PS_AA1 == 2 || PS_AA1 == 3
	c.a = floor(saturate(1.0f - abs(input.cov)) * 128.0f + 0.5f);
#endif
	float as = c.a;
	// The second output: the factor the device blends by, C with 1.0 as 1.0.
	float as1 = as / 128.0f;
	float blend_f = blend_c(c, cd);
#if SW_BLEND
	{
		float3 a = blend_abd(PS_BLEND_A, c, cd);
		float3 b = blend_abd(PS_BLEND_B, c, cd);
		float3 d = blend_abd(PS_BLEND_D, c, cd);
		// With PABE only pixels whose alpha has its top bit set are blended.
		if (PS_PABE == 0 || as >= 128.0f)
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
	const float one = 65535.0f;
#else
	const float one = 255.0f;
#endif
#if PS_BLEND_MIX == 0 && PS_BLEND_HW == 1
	c.rgb = one;
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 2
	// C above 1.0: the source carries the part the factor cannot.
	c.rgb = max(blend_f - 1.0f, 0.0f) * one;
	as1 = min(blend_f, 1.0f);
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 3
	c.rgb *= 2.0f;
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 4
	c.rgb = one * 0.5f;
	as1 = blend_f * 0.5f;
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 5
	c.rgb = c.rgb * blend_f * 0.5f;
	as1 = (blend_f - 1.0f) * 0.5f;
#elif PS_BLEND_MIX == 0 && PS_BLEND_HW == 6
	c.rgb = c.rgb * (blend_f - 1.0f) * 0.5f;
	as1 = blend_f * 0.5f;
#elif PS_BLEND_MIX != 0 && PS_BLEND_HW == 1
	as1 = blend_f - 1.0f;
#endif

#if PS_COLCLIP && !PS_COLCLIP_HW
	// Wrapped the way the GS's 9-bit colour wraps before it is clamped off.
	c.rgb = c.rgb - 256.0f * floor(c.rgb / 256.0f);
#endif
#if !PS_COLCLIP_HW
	c.rgb = clamp(c.rgb, 0.0f, 255.0f);
#endif

#if PS_FBA
	c.a = c.a < 128.0f ? c.a + 128.0f : c.a;
#endif

#if PS_FBMASK
	uint4 src = uint4(c);
	uint4 dst = uint4(cd);
	uint4 mask = uint4(FbMask);
	c = float4((src & ~mask) | (dst & mask));
#endif

#if PS_RTA_CORRECTION
	float out_a = c.a / 128.0f;
#else
	float out_a = c.a / 255.0f;
#endif
#if PS_COLCLIP_HW
	float4 out_c = float4(c.rgb / 65535.0f, out_a);
#else
	float4 out_c = float4(c.rgb / 255.0f, out_a);
#endif

	float z = input.p.z;
#if PS_ZFLOOR
	z = floor(z * exp2(32.0f)) * exp2(-32.0f);
#endif
#if PS_ZCLAMP
	z = min(z, TA_MaxDepth_Af.z);
#endif
#if SW_DEPTH_TEST
	{
		// The pipeline passes every depth; the shader tests against the target it reads.
		float zd = read_depth(input.p);
		if (PS_ZTST == 2 ? z < zd : z <= zd)
			discard;
	}
#endif
#if AFAIL_KEEPS_DEPTH
	if (!alpha_pass)
		z = read_depth(input.p);
#endif
#if PS_AA1 == 3
	// Outside the triangle the edge strips test the depth but keep what is stored.
	if (input.cov > 0.0f)
	{
		float zd = read_depth(input.p);
		if (z < zd)
			discard;
		z = zd;
	}
#endif
#if WRITES_DEPTH
	output.depth = z;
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
	output.primid = float(input.primid);
#else
#if PS_ROV_DEPTH == 1
	RovDepth[uint2(input.p.xy)] = z;
#endif
#if PS_ROV_COLOR && !PS_NO_COLOR
	RovColor[uint2(input.p.xy)] = out_c;
#elif WRITES_COLOUR
	output.c0 = out_c;
#if !PS_NO_COLOR1
	// The second source's alpha is the GS alpha with 128 as 1.0, for blending by source alpha. Colour only
	// by dual-source blending instead puts the test result there (alpha blended by As1), the GS alpha in RGB.
#if PS_AFAIL == 4
	output.c1 = float4(as1, as1, as1, alpha_pass ? 1.0f : 0.0f);
#else
	output.c1 = float4(as1, as1, as1, as1);
#endif
#endif
#endif
#endif
#if !(PS_DATE == 1 || PS_DATE == 2) && !WRITES_COLOUR && !WRITES_DEPTH
	output.unused = 0.0f;
#endif
	return output;
}

#endif
