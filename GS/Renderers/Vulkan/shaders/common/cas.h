// Contrast-adaptive sharpening of one output pixel. Constants (as the device builds them):
// const0 = input/output scale x, y and the matching half-texel offsets; const1.x = the sharpening peak
// (a negative weight between -1/8 and -1/5) as float bits. The application provides CasLoad.

AF3 CasLoad(ivec2 p);

// Sharpened value of the input texel ip: its cross neighbourhood is weighted by how much room the
// local contrast leaves before clipping.
AF3 CasSharpenTexel(ivec2 ip, AF1 peak)
{
	AF3 b = CasLoad(ip + ivec2(0, -1));
	AF3 d = CasLoad(ip + ivec2(-1, 0));
	AF3 e = CasLoad(ip);
	AF3 f = CasLoad(ip + ivec2(1, 0));
	AF3 h = CasLoad(ip + ivec2(0, 1));
	AF3 mn = min(AMin3(d, e, f), min(b, h));
	AF3 mx = max(AMax3(d, e, f), max(b, h));
	AF3 amp = sqrt(ASat3(min(mn, AF3_(2.0) - mx) / max(mx, AF3_(1.0 / 32768.0))));
	AF3 w = amp * AF3_(peak);
	return ASat3((b * w + d * w + f * w + h * w + e) / (AF3_(1.0) + AF3_(4.0) * w));
}

AF3 CasFilter(ivec2 ip, AU4 const0, AU4 const1, bool no_scaling)
{
	AF1 peak = AF1_AU1(const1.x);
	if (no_scaling)
		return CasSharpenTexel(ip, peak);
	// The output pixel's centre in input texels; the four nearest are sharpened and blended.
	vec2 pp = vec2(ip) * vec2(AF1_AU1(const0.x), AF1_AU1(const0.y)) + vec2(AF1_AU1(const0.z), AF1_AU1(const0.w));
	vec2 fp = floor(pp);
	vec2 t = pp - fp;
	ivec2 i = ivec2(fp);
	AF3 a = CasSharpenTexel(i, peak);
	AF3 b = CasSharpenTexel(i + ivec2(1, 0), peak);
	AF3 c = CasSharpenTexel(i + ivec2(0, 1), peak);
	AF3 d = CasSharpenTexel(i + ivec2(1, 1), peak);
	return mix(mix(a, b, t.x), mix(c, d, t.x), t.y);
}
