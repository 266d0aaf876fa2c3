# The install's toolchain folder: links to the compiler and linker the module build runs, the compiler's
# own headers and TOOLCHAIN.sha256. Used at configure time for the build tree and by `cmake --install`.
function(qor_toolchain_layout root)
    file(MAKE_DIRECTORY "${root}/bin" "${root}/lib/clang")
    file(REMOVE "${root}/bin/clang++" "${root}/bin/ld.lld")
    file(CREATE_LINK "${QOR_MODULE_CXX}" "${root}/bin/clang++" SYMBOLIC)
    file(CREATE_LINK "${QOR_MODULE_LD}" "${root}/bin/ld.lld" SYMBOLIC)
    execute_process(COMMAND "${QOR_MODULE_CXX}" -print-resource-dir OUTPUT_VARIABLE _resource
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_version "${_resource}" NAME)
    file(REMOVE_RECURSE "${root}/lib/clang")
    file(MAKE_DIRECTORY "${root}/lib/clang")
    file(CREATE_LINK "${_resource}" "${root}/lib/clang/${_version}" SYMBOLIC)
    get_filename_component(_cxx_real "${QOR_MODULE_CXX}" REALPATH)
    get_filename_component(_ld_real "${QOR_MODULE_LD}" REALPATH)
    file(SHA256 "${_cxx_real}" _cxx_digest)
    file(SHA256 "${_ld_real}" _ld_digest)
    string(SHA256 _digest "clang++ ${_cxx_digest}\nld.lld ${_ld_digest}\nresource ${_version}\n")
    file(WRITE "${root}/TOOLCHAIN.sha256" "${_digest}  toolchain\n")
endfunction()

