#version 450
// Writes one word per invocation: the specialization constant plus the index.
layout(local_size_x = 64) in;
layout(constant_id = 0) const uint kBase = 0;
layout(std430, set = 0, binding = 0) buffer Out { uint words[]; };
void main() { words[gl_GlobalInvocationID.x] = kBase + gl_GlobalInvocationID.x; }
