// Read circuit 1 blended over the background or circuit 2 (blending is done by the pipeline).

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
	vec4 BGColor; // alpha holds PMODE's ALP
};

// MMOD 0: the pixel's own alpha, where 0x80 counts as one.
#ifdef ps_main0
void ps_main0()
{
	vec4 c = texture(samp0, v_tex);
	o_col0 = vec4(c.rgb, min(c.a * (255.0 / 128.0), 1.0));
}
#endif

// MMOD 1: one alpha for the whole circuit.
#ifdef ps_main1
void ps_main1()
{
	vec4 c = texture(samp0, v_tex);
	o_col0 = vec4(c.rgb, BGColor.a);
}
#endif

#endif
