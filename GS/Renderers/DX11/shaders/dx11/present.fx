// Presentation filters: the output picture drawn into the back buffer. The device compiles vs_main and
// one entry per filter.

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

cbuffer cb0 : register(b0)
{
	float4 u_source_rect;
	float4 u_target_rect;
	float2 u_source_size;        // texels of the source rectangle
	float2 u_target_size;        // pixels of the destination rectangle
	float2 u_target_resolution;
	float2 u_rcp_target_resolution;
	float2 u_source_resolution;
	float2 u_rcp_source_resolution;
	float4 u_time;
};

Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);

VS_OUTPUT vs_main(VS_INPUT input)
{
	VS_OUTPUT output;
	output.p = input.p;
	output.t = input.t;
	output.c = input.c;
	return output;
}

float4 sample_c(float2 uv)
{
	return Texture.Sample(TextureSampler, uv);
}

float4 ps_copy(VS_OUTPUT input) : SV_Target0
{
	return sample_c(input.t);
}

// Every second destination line darkened, as a television's scanlines.
float4 ps_filter_scanlines(VS_OUTPUT input) : SV_Target0
{
	float4 c = sample_c(input.t);
	return (int(input.p.y) & 1) != 0 ? c * 0.5f : c;
}

float4 ps_filter_diagonal(VS_OUTPUT input) : SV_Target0
{
	float4 c = sample_c(input.t);
	int p = (int(input.p.x) + int(input.p.y)) % 3;
	return p == 0 ? c : c * 0.75f;
}

float4 ps_filter_triangular(VS_OUTPUT input) : SV_Target0
{
	float4 c = sample_c(input.t);
	int p = (int(input.p.x) + (int(input.p.y) & 1) * 2) % 4;
	return p < 2 ? c : c * 0.75f;
}

// Scanlines whose weight follows the source line under the pixel.
float4 ps_filter_complex(VS_OUTPUT input) : SV_Target0
{
	float line_pos = frac(input.t.y * u_source_resolution.y);
	float w = 0.6f + 0.4f * cos((line_pos - 0.5f) * 3.14159265f);
	return float4(sample_c(input.t).rgb * w, 1.0f);
}

// A soft CRT look: a small horizontal blur and a mask of brighter and darker columns.
float4 ps_filter_crt_mask(VS_OUTPUT input) : SV_Target0
{
	float2 dx = float2(u_rcp_source_resolution.x * 0.5f, 0.0f);
	float3 c = (sample_c(input.t - dx).rgb + 2.0f * sample_c(input.t).rgb + sample_c(input.t + dx).rgb) * 0.25f;
	float mask = (int(input.p.x) % 3) == 0 ? 1.1f : 0.95f;
	float line_pos = frac(input.t.y * u_source_resolution.y);
	float scan = 0.75f + 0.25f * cos((line_pos - 0.5f) * 6.2831853f);
	return float4(saturate(c * mask * scan), 1.0f);
}

// Four samples on a rotated grid inside the destination pixel.
float4 ps_4x_rgss(VS_OUTPUT input) : SV_Target0
{
	float2 d = (u_source_size / u_target_size) * u_rcp_source_resolution;
	float4 c = sample_c(input.t + float2(-0.375f, 0.125f) * d) + sample_c(input.t + float2(0.375f, -0.125f) * d) +
	           sample_c(input.t + float2(0.125f, 0.375f) * d) + sample_c(input.t + float2(-0.125f, -0.375f) * d);
	return c * 0.25f;
}

// The mean of every source texel that the destination pixel covers, for downscaling.
float4 ps_auto_supersampling(VS_OUTPUT input) : SV_Target0
{
	float2 ratio = max(u_source_size / u_target_size, float2(1.0f, 1.0f));
	int2 n = int2(ceil(ratio));
	float2 step_uv = ratio / float2(n) * u_rcp_source_resolution;
	float2 origin = input.t - 0.5f * ratio * u_rcp_source_resolution + 0.5f * step_uv;
	float4 sum = float4(0.0f, 0.0f, 0.0f, 0.0f);
	for (int y = 0; y < n.y; y++)
	{
		for (int x = 0; x < n.x; x++)
			sum += sample_c(origin + float2(x, y) * step_uv);
	}
	return sum / float(n.x * n.y);
}
