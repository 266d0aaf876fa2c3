// Contrast-adaptive sharpening, optionally with scaling: one output pixel per invocation. The device puts
// the two common headers in place of their includes; CAS_SHARPEN_ONLY leaves the scaling out.

#define A_HLSL 1
#ifndef CAS_SHARPEN_ONLY
#define CAS_SHARPEN_ONLY 0
#endif

cbuffer cb0 : register(b0)
{
	uint4 const0;
	uint4 const1;
	int2 src_offset;
};

Texture2D<float4> imgSrc : register(t0);
RWTexture2D<float4> imgDst : register(u0);

#include "cas_common.h"

AF3 CasLoad(ivec2 p)
{
	uint w, h;
	imgSrc.GetDimensions(w, h);
	return imgSrc.Load(int3(clamp(src_offset + p, int2(0, 0), int2(w, h) - 1), 0)).rgb;
}

#include "cas.h"

[numthreads(16, 16, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
	uint w, h;
	imgDst.GetDimensions(w, h);
	int2 p = int2(id.xy);
	if (id.x >= w || id.y >= h)
		return;
	imgDst[p] = float4(CasFilter(p, const0, const1, CAS_SHARPEN_ONLY != 0), 1.0f);
}
