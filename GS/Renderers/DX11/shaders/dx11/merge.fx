// Read circuit 1 blended over the background or circuit 2 (the blend state does the blending). Drawn with
// the convert vertex shader.

cbuffer cb0 : register(b0)
{
	float4 BGColor; // alpha holds PMODE's ALP
	uint EMODA;
	uint EMODC;
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

struct PS_INPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
	float4 c : COLOR;
};

// MMOD 0: the pixel's own alpha, where 0x80 counts as one.
float4 ps_main0(PS_INPUT input) : SV_Target0
{
	float4 c = Texture.Sample(TextureSampler, input.t);
	return float4(c.rgb, min(c.a * (255.0f / 128.0f), 1.0f));
}

// MMOD 1: one alpha for the whole circuit.
float4 ps_main1(PS_INPUT input) : SV_Target0
{
	float4 c = Texture.Sample(TextureSampler, input.t);
	return float4(c.rgb, BGColor.a);
}
