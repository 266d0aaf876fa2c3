// Presentation filters: the output picture drawn into the swap-chain image. The device names one entry.

#ifdef VERTEX_SHADER

layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec2 a_tex;
layout(location = 0) out vec2 v_tex;

void main()
{
	gl_Position = vec4(a_pos.x, -a_pos.y, a_pos.z, a_pos.w);
	v_tex = a_tex;
}

#endif

#ifdef FRAGMENT_SHADER

layout(location = 0) in vec2 v_tex;
layout(location = 0) out vec4 o_col0;
layout(set = 0, binding = 0) uniform sampler2D samp0;

layout(push_constant) uniform cb0
{
	vec4 u_source_rect;
	vec4 u_target_rect;
	vec2 u_source_size;        // texels of the source rectangle
	vec2 u_target_size;        // pixels of the destination rectangle
	vec2 u_target_resolution;
	vec2 u_rcp_target_resolution;
	vec2 u_source_resolution;
	vec2 u_rcp_source_resolution;
	uvec4 u_time;
};

vec4 sample_c(vec2 uv)
{
	return texture(samp0, uv);
}

#ifdef ps_copy
void ps_copy()
{
	o_col0 = sample_c(v_tex);
}
#endif

// Every second destination line darkened, as a television's scanlines.
#ifdef ps_filter_scanlines
void ps_filter_scanlines()
{
	vec4 c = sample_c(v_tex);
	o_col0 = (int(gl_FragCoord.y) & 1) != 0 ? c * 0.5 : c;
}
#endif

#ifdef ps_filter_diagonal
void ps_filter_diagonal()
{
	vec4 c = sample_c(v_tex);
	int p = (int(gl_FragCoord.x) + int(gl_FragCoord.y)) % 3;
	o_col0 = p == 0 ? c : c * 0.75;
}
#endif

#ifdef ps_filter_triangular
void ps_filter_triangular()
{
	vec4 c = sample_c(v_tex);
	int p = (int(gl_FragCoord.x) + (int(gl_FragCoord.y) & 1) * 2) % 4;
	o_col0 = p < 2 ? c : c * 0.75;
}
#endif

// Scanlines whose weight follows the source line under the pixel.
#ifdef ps_filter_complex
void ps_filter_complex()
{
	float line = fract(v_tex.y * u_source_resolution.y);
	float w = 0.6 + 0.4 * cos((line - 0.5) * 3.14159265);
	o_col0 = vec4(sample_c(v_tex).rgb * w, 1.0);
}
#endif

// A soft CRT look: a small horizontal blur and a mask of brighter and darker columns.
#ifdef ps_filter_crt_mask
void ps_filter_crt_mask()
{
	vec2 dx = vec2(u_rcp_source_resolution.x * 0.5, 0.0);
	vec3 c = (sample_c(v_tex - dx).rgb + 2.0 * sample_c(v_tex).rgb + sample_c(v_tex + dx).rgb) * 0.25;
	float mask = (int(gl_FragCoord.x) % 3) == 0 ? 1.1 : 0.95;
	float line = fract(v_tex.y * u_source_resolution.y);
	float scan = 0.75 + 0.25 * cos((line - 0.5) * 6.2831853);
	o_col0 = vec4(clamp(c * mask * scan, 0.0, 1.0), 1.0);
}
#endif

// Four samples on a rotated grid inside the destination pixel.
#ifdef ps_4x_rgss
void ps_4x_rgss()
{
	vec2 d = (u_source_size / u_target_size) * u_rcp_source_resolution;
	vec4 c = sample_c(v_tex + vec2(-0.375, 0.125) * d) + sample_c(v_tex + vec2(0.375, -0.125) * d) +
	         sample_c(v_tex + vec2(0.125, 0.375) * d) + sample_c(v_tex + vec2(-0.125, -0.375) * d);
	o_col0 = c * 0.25;
}
#endif

// The mean of every source texel that the destination pixel covers, for downscaling.
#ifdef ps_auto_supersampling
void ps_auto_supersampling()
{
	vec2 ratio = max(u_source_size / u_target_size, vec2(1.0));
	ivec2 n = ivec2(ceil(ratio));
	vec2 step = ratio / vec2(n) * u_rcp_source_resolution;
	vec2 origin = v_tex - 0.5 * ratio * u_rcp_source_resolution + 0.5 * step;
	vec4 sum = vec4(0.0);
	for (int y = 0; y < n.y; y++)
	{
		for (int x = 0; x < n.x; x++)
			sum += sample_c(origin + vec2(x, y) * step);
	}
	o_col0 = sum / float(n.x * n.y);
}
#endif

#endif
