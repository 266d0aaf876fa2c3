// Deinterlacing passes. Constants: field (or the motion field), 1 / height, height, the motion threshold.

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
	vec4 ZrH;
};

// Weave: only the lines of this field are written; the target keeps the other field's lines.
#ifdef ps_main0
void ps_main0()
{
	if (((int(gl_FragCoord.y) ^ int(ZrH.x)) & 1) != 0)
		discard;
	o_col0 = texture(samp0, v_tex);
}
#endif

// Bob: the field stretched over the frame (the destination rectangle does the shift).
#ifdef ps_main1
void ps_main1()
{
	o_col0 = texture(samp0, v_tex);
}
#endif

// Blend: each line mixed with the next one.
#ifdef ps_main2
void ps_main2()
{
	vec4 c0 = texture(samp0, v_tex);
	vec4 c1 = texture(samp0, v_tex + vec2(0.0, ZrH.y));
	o_col0 = (c0 + c1) * 0.5;
}
#endif

// Motion-adaptive, first pass: the field is stored into its half of the double-height history buffer.
#ifdef ps_main3
void ps_main3()
{
	o_col0 = texture(samp0, v_tex);
}
#endif

// Motion-adaptive, second pass: where this field and the one before it differ, the missing line is
// interpolated from its neighbours; where they agree, the older field's line is woven in.
#ifdef ps_main4
void ps_main4()
{
	int field = int(ZrH.x) & 1;
	int half_sel = (int(ZrH.x) >> 1) & 1;
	ivec2 size = textureSize(samp0, 0);
	int h = size.y / 2;
	ivec2 p = ivec2(gl_FragCoord.xy);
	p.x = min(p.x, size.x - 1);
	int cur = half_sel * h;
	int old = (1 - half_sel) * h;
	int y = clamp(p.y, 0, h - 1);
	if (((p.y ^ field) & 1) == 0)
	{
		o_col0 = texelFetch(samp0, ivec2(p.x, cur + y), 0);
		return;
	}
	vec4 above = texelFetch(samp0, ivec2(p.x, cur + max(y - 1, 0)), 0);
	vec4 below = texelFetch(samp0, ivec2(p.x, cur + min(y + 1, h - 1)), 0);
	vec4 past = texelFetch(samp0, ivec2(p.x, old + y), 0);
	vec4 here = texelFetch(samp0, ivec2(p.x, cur + y), 0);
	bool moving = any(greaterThan(abs(past.rgb - here.rgb), vec3(ZrH.w)));
	o_col0 = moving ? (above + below) * 0.5 : past;
}
#endif

#endif
