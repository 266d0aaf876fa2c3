// Deinterlacing passes, drawn with the convert vertex shader. Constants: field (or the motion field),
// 1 / height, height, the motion threshold.

cbuffer cb0 : register(b0)
{
	float4 ZrH;
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

struct PS_INPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
	float4 c : COLOR;
};

// Weave: only the lines of this field are written; the target keeps the other field's lines.
float4 ps_main0(PS_INPUT input) : SV_Target0
{
	if (((int(input.p.y) ^ int(ZrH.x)) & 1) != 0)
		discard;
	return Texture.Sample(TextureSampler, input.t);
}

// Bob: the field stretched over the frame (the destination rectangle does the shift).
float4 ps_main1(PS_INPUT input) : SV_Target0
{
	return Texture.Sample(TextureSampler, input.t);
}

// Blend: each line mixed with the next one.
float4 ps_main2(PS_INPUT input) : SV_Target0
{
	float4 c0 = Texture.Sample(TextureSampler, input.t);
	float4 c1 = Texture.Sample(TextureSampler, input.t + float2(0.0f, ZrH.y));
	return (c0 + c1) * 0.5f;
}

// Motion-adaptive, first pass: the field is stored into its half of the double-height history buffer.
float4 ps_main3(PS_INPUT input) : SV_Target0
{
	return Texture.Sample(TextureSampler, input.t);
}

// Motion-adaptive, second pass: where this field and the one before it differ, the missing line is
// interpolated from its neighbours; where they agree, the older field's line is woven in.
float4 ps_main4(PS_INPUT input) : SV_Target0
{
	int field = int(ZrH.x) & 1;
	int half_sel = (int(ZrH.x) >> 1) & 1;
	uint w, h2;
	Texture.GetDimensions(w, h2);
	int h = int(h2) / 2;
	int2 p = int2(input.p.xy);
	p.x = min(p.x, int(w) - 1);
	int cur = half_sel * h;
	int old = (1 - half_sel) * h;
	int y = clamp(p.y, 0, h - 1);
	if (((p.y ^ field) & 1) == 0)
		return Texture.Load(int3(p.x, cur + y, 0));
	float4 above = Texture.Load(int3(p.x, cur + max(y - 1, 0), 0));
	float4 below = Texture.Load(int3(p.x, cur + min(y + 1, h - 1), 0));
	float4 past = Texture.Load(int3(p.x, old + y, 0));
	float4 here = Texture.Load(int3(p.x, cur + y, 0));
	bool moving = any(abs(past.rgb - here.rgb) > ZrH.w);
	return moving ? (above + below) * 0.5f : past;
}
