// The on-screen overlay: textured, coloured triangles in window pixels.

#ifdef VERTEX_SHADER

layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_tex;
layout(location = 2) in vec4 a_col;
layout(location = 0) out vec2 v_tex;
layout(location = 1) out vec4 v_col;

layout(push_constant) uniform cb0
{
	vec2 u_scale;
	vec2 u_translate;
};

#ifdef vs_main
void vs_main()
{
	gl_Position = vec4(a_pos * u_scale + u_translate, 0.0, 1.0);
	v_tex = a_tex;
	v_col = a_col;
}
#endif

#endif

#ifdef FRAGMENT_SHADER

layout(location = 0) in vec2 v_tex;
layout(location = 1) in vec4 v_col;
layout(location = 0) out vec4 o_col0;
layout(set = 0, binding = 0) uniform sampler2D samp0;

#ifdef ps_main
void ps_main()
{
	o_col0 = v_col * texture(samp0, v_tex);
}
#endif

#endif
