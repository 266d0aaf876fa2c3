// Fast approximate anti-aliasing: where the luma contrast around a pixel is high, the pixel is blended
// along the edge it lies on. The Vulkan device defines FXAA_GLSL_VK and names ps_main as the entry; the
// Direct3D 11 device defines FXAA_HLSL and names main.

#if FXAA_GLSL_VK

layout(location = 0) in vec2 v_tex;
layout(location = 0) out vec4 o_col0;
layout(set = 0, binding = 0) uniform sampler2D samp0;

#define FXAA_EDGE_THRESHOLD (1.0 / 8.0)
#define FXAA_EDGE_THRESHOLD_MIN (1.0 / 24.0)
#define FXAA_SPAN_MAX 8.0

float fxaa_luma(vec3 c)
{
	return dot(c, vec3(0.299, 0.587, 0.114));
}

vec4 fxaa_pixel(vec2 uv, vec2 rcp)
{
	vec4 m = textureLod(samp0, uv, 0.0);
	float lm = fxaa_luma(m.rgb);
	float ln = fxaa_luma(textureLod(samp0, uv + vec2(0.0, -rcp.y), 0.0).rgb);
	float ls = fxaa_luma(textureLod(samp0, uv + vec2(0.0, rcp.y), 0.0).rgb);
	float lw = fxaa_luma(textureLod(samp0, uv + vec2(-rcp.x, 0.0), 0.0).rgb);
	float le = fxaa_luma(textureLod(samp0, uv + vec2(rcp.x, 0.0), 0.0).rgb);
	float lo = min(lm, min(min(ln, ls), min(lw, le)));
	float hi = max(lm, max(max(ln, ls), max(lw, le)));
	float range = hi - lo;
	if (range < max(FXAA_EDGE_THRESHOLD_MIN, hi * FXAA_EDGE_THRESHOLD))
		return m;

	float lnw = fxaa_luma(textureLod(samp0, uv + vec2(-rcp.x, -rcp.y), 0.0).rgb);
	float lne = fxaa_luma(textureLod(samp0, uv + vec2(rcp.x, -rcp.y), 0.0).rgb);
	float lsw = fxaa_luma(textureLod(samp0, uv + vec2(-rcp.x, rcp.y), 0.0).rgb);
	float lse = fxaa_luma(textureLod(samp0, uv + vec2(rcp.x, rcp.y), 0.0).rgb);
	vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
	float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
	float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
	dir = clamp(dir * scale, vec2(-FXAA_SPAN_MAX), vec2(FXAA_SPAN_MAX)) * rcp;

	vec3 a = 0.5 * (textureLod(samp0, uv + dir * (1.0 / 3.0 - 0.5), 0.0).rgb +
	                textureLod(samp0, uv + dir * (2.0 / 3.0 - 0.5), 0.0).rgb);
	vec3 b = a * 0.5 + 0.25 * (textureLod(samp0, uv - dir * 0.5, 0.0).rgb + textureLod(samp0, uv + dir * 0.5, 0.0).rgb);
	float lb = fxaa_luma(b);
	return vec4((lb < lo || lb > hi) ? a : b, m.a);
}

void ps_main()
{
	vec2 rcp = 1.0 / vec2(textureSize(samp0, 0));
	o_col0 = fxaa_pixel(v_tex, rcp);
}

#elif FXAA_HLSL

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

struct PS_INPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
	float4 c : COLOR;
};

#define FXAA_EDGE_THRESHOLD (1.0 / 8.0)
#define FXAA_EDGE_THRESHOLD_MIN (1.0 / 24.0)
#define FXAA_SPAN_MAX 8.0

float fxaa_luma(float3 c)
{
	return dot(c, float3(0.299, 0.587, 0.114));
}

float4 fetch(float2 uv)
{
	return Texture.SampleLevel(TextureSampler, uv, 0.0);
}

float4 fxaa_pixel(float2 uv, float2 rcp)
{
	float4 m = fetch(uv);
	float lm = fxaa_luma(m.rgb);
	float ln = fxaa_luma(fetch(uv + float2(0.0, -rcp.y)).rgb);
	float ls = fxaa_luma(fetch(uv + float2(0.0, rcp.y)).rgb);
	float lw = fxaa_luma(fetch(uv + float2(-rcp.x, 0.0)).rgb);
	float le = fxaa_luma(fetch(uv + float2(rcp.x, 0.0)).rgb);
	float lo = min(lm, min(min(ln, ls), min(lw, le)));
	float hi = max(lm, max(max(ln, ls), max(lw, le)));
	float range = hi - lo;
	if (range < max(FXAA_EDGE_THRESHOLD_MIN, hi * FXAA_EDGE_THRESHOLD))
		return m;

	float lnw = fxaa_luma(fetch(uv + float2(-rcp.x, -rcp.y)).rgb);
	float lne = fxaa_luma(fetch(uv + float2(rcp.x, -rcp.y)).rgb);
	float lsw = fxaa_luma(fetch(uv + float2(-rcp.x, rcp.y)).rgb);
	float lse = fxaa_luma(fetch(uv + float2(rcp.x, rcp.y)).rgb);
	float2 dir = float2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
	float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
	float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
	dir = clamp(dir * scale, -FXAA_SPAN_MAX, FXAA_SPAN_MAX) * rcp;

	float3 a = 0.5 * (fetch(uv + dir * (1.0 / 3.0 - 0.5)).rgb + fetch(uv + dir * (2.0 / 3.0 - 0.5)).rgb);
	float3 b = a * 0.5 + 0.25 * (fetch(uv - dir * 0.5).rgb + fetch(uv + dir * 0.5).rgb);
	float lb = fxaa_luma(b);
	return float4((lb < lo || lb > hi) ? a : b, m.a);
}

float4 main(PS_INPUT input) : SV_Target0
{
	uint w, h;
	Texture.GetDimensions(w, h);
	return fxaa_pixel(input.t, 1.0 / float2(w, h));
}

#endif
