// The on-screen overlay: textured, coloured triangles in window pixels.

cbuffer vertex_buffer : register(b0)
{
	float4x4 ProjectionMatrix;
};

struct VS_INPUT
{
	float2 pos : POSITION;
	float2 uv : TEXCOORD0;
	float4 col : COLOR0;
};

struct PS_INPUT
{
	float4 pos : SV_Position;
	float4 col : COLOR0;
	float2 uv : TEXCOORD0;
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

PS_INPUT vs_main(VS_INPUT input)
{
	PS_INPUT output;
	output.pos = mul(ProjectionMatrix, float4(input.pos.xy, 0.0f, 1.0f));
	output.col = input.col;
	output.uv = input.uv;
	return output;
}

float4 ps_main(PS_INPUT input) : SV_Target0
{
	return input.col * Texture.Sample(TextureSampler, input.uv);
}
