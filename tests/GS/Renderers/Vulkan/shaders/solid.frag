#version 450
layout(push_constant) uniform Colour { vec4 colour; };
layout(location = 0) out vec4 o_colour;
void main() { o_colour = colour; }
