#version 460 core
// Contrast-adaptive sharpening, optionally with scaling: one output pixel per invocation.

#extension GL_EXT_samplerless_texture_functions : require

layout(constant_id = 0) const int SHARPEN_ONLY = 0;

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(push_constant) uniform const_buffer
{
	uvec4 const0;
	uvec4 const1;
	ivec2 src_offset;
};

layout(set = 0, binding = 0) uniform texture2D imgSrc;
layout(set = 0, binding = 1, rgba8) uniform writeonly image2D imgDst;

#include "cas_common.h"

AF3 CasLoad(ivec2 p)
{
	ivec2 hi = textureSize(imgSrc, 0) - 1;
	return texelFetch(imgSrc, clamp(src_offset + p, ivec2(0), hi), 0).rgb;
}

#include "cas.h"

void main()
{
	ivec2 p = ivec2(gl_GlobalInvocationID.xy);
	if (any(greaterThanEqual(p, imageSize(imgDst))))
		return;
	imageStore(imgDst, p, vec4(CasFilter(p, const0, const1, SHARPEN_ONLY != 0), 1.0));
}
