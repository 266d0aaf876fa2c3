#pragma once
// Entry and enum names of the devices' conversion and present shaders, by index.

// The entry name; "ShaderConvertUnknownShader" above the last index.
const char* GSShaderConvertName(unsigned index);
// The enum label; null above the last index.
const char* GSShaderConvertEnumName(unsigned index);
// The entry name; "DisplayShaderUnknownShader" above the last index.
const char* GSPresentShaderName(unsigned index);
