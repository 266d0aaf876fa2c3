// Brightness, contrast, saturation and gamma, drawn with the convert vertex shader; each parameter is 1.0
// for no change.

cbuffer cb0 : register(b0)
{
	float4 params; // brightness, contrast, saturation, gamma
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

struct PS_INPUT
{
	float4 p : SV_Position;
	float2 t : TEXCOORD0;
	float4 c : COLOR;
};

float4 ps_main(PS_INPUT input) : SV_Target0
{
	float4 c = Texture.Sample(TextureSampler, input.t);
	float3 rgb = c.rgb * params.x;
	float luma = dot(rgb, float3(0.2126f, 0.7152f, 0.0722f));
	rgb = lerp(float3(luma, luma, luma), rgb, params.z);
	rgb = (rgb - 0.5f) * params.y + 0.5f;
	rgb = pow(saturate(rgb), 1.0f / params.w);
	return float4(rgb, c.a);
}
