// The library made from this file carries glslang and SPIRV-Tools whole, for a shaderc build that
// leaves their symbols to be found at load time.
extern "C" int qor_shaderc_deps_version() {
    return 1;
}
