# The install layout the prepare step reads, made twice: in the build tree (so that build/bin/qor prepares
# as an install does) and by `cmake --install`. Beside bin/qor: bin/kiro_recomp, config/*.toml, the module
# sdk under sdk/, and toolchain/ with links to Debian's clang++ and ld.lld, the compiler's own headers under
# lib/clang/<version> and TOOLCHAIN.sha256, the digest that names this toolchain in module manifests.
set(QOR_LAYOUT_CONFIG recomp.toml disc_manifest.toml disc_catalogue.toml module_reference.toml)
file(GLOB QOR_LAYOUT_SDK_HEADERS "${CMAKE_SOURCE_DIR}/sdk/host/game_module/*.h")
# The handler names are shared by the host and the recompiler only; the module never includes them.
list(FILTER QOR_LAYOUT_SDK_HEADERS EXCLUDE REGEX "/handler_name_lists\\.h$")
# What a translated IOP source includes in the module build (it builds without the C++ library).
set(QOR_LAYOUT_IOP_SHIM iop_cpu.h iop_memory.h iop_native_descriptor.h cstdint cstring)
set(QOR_LAYOUT_SLOTS "${CMAKE_BINARY_DIR}/sdk/host/game_module/host_function_slots.h")

set(_layout_outputs)
foreach(name ${QOR_LAYOUT_CONFIG})
    list(APPEND _layout_copies "${CMAKE_SOURCE_DIR}/config/${name}" "${CMAKE_BINARY_DIR}/config/${name}")
endforeach()
list(APPEND _layout_copies
    "${CMAKE_SOURCE_DIR}/sdk/host/game_module.h" "${CMAKE_BINARY_DIR}/sdk/host/game_module.h"
    "${CMAKE_SOURCE_DIR}/sdk/inc/qor_guest_macros.h" "${CMAKE_BINARY_DIR}/sdk/inc/qor_guest_macros.h"
    "${CMAKE_SOURCE_DIR}/sdk/game_module/module_entry.cpp" "${CMAKE_BINARY_DIR}/sdk/game_module/module_entry.cpp")
foreach(name ${QOR_LAYOUT_IOP_SHIM})
    list(APPEND _layout_copies "${CMAKE_SOURCE_DIR}/sdk/game_module/iop_shim/${name}"
         "${CMAKE_BINARY_DIR}/sdk/game_module/iop_shim/${name}")
endforeach()
foreach(header ${QOR_LAYOUT_SDK_HEADERS})
    get_filename_component(_name "${header}" NAME)
    list(APPEND _layout_copies "${header}" "${CMAKE_BINARY_DIR}/sdk/host/game_module/${_name}")
endforeach()
list(LENGTH _layout_copies _count)
math(EXPR _last "${_count} - 1")
foreach(i RANGE 0 ${_last} 2)
    math(EXPR j "${i} + 1")
    list(GET _layout_copies ${i} _from)
    list(GET _layout_copies ${j} _to)
    add_custom_command(OUTPUT "${_to}" COMMAND "${CMAKE_COMMAND}" -E copy "${_from}" "${_to}" DEPENDS "${_from}"
                       VERBATIM)
    list(APPEND _layout_outputs "${_to}")
endforeach()
add_custom_target(qor_install_layout ALL DEPENDS ${_layout_outputs})
add_dependencies(qor_install_layout qor_host_functions_generated)

include("${CMAKE_CURRENT_LIST_DIR}/QorToolchainLayout.cmake")
if(QOR_MODULE_CXX AND QOR_MODULE_LD)
    qor_toolchain_layout("${CMAKE_BINARY_DIR}/toolchain")
endif()

install(TARGETS qor kiro_recomp RUNTIME DESTINATION bin)
foreach(name ${QOR_LAYOUT_CONFIG})
    install(FILES "${CMAKE_SOURCE_DIR}/config/${name}" DESTINATION config)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/sdk/host/game_module.h" DESTINATION sdk/host)
install(FILES ${QOR_LAYOUT_SDK_HEADERS} "${QOR_LAYOUT_SLOTS}" DESTINATION sdk/host/game_module)
install(FILES "${CMAKE_SOURCE_DIR}/sdk/inc/qor_guest_macros.h" DESTINATION sdk/inc)
install(FILES "${CMAKE_SOURCE_DIR}/sdk/game_module/module_entry.cpp" DESTINATION sdk/game_module)
foreach(name ${QOR_LAYOUT_IOP_SHIM})
    install(FILES "${CMAKE_SOURCE_DIR}/sdk/game_module/iop_shim/${name}" DESTINATION sdk/game_module/iop_shim)
endforeach()
if(QOR_MODULE_CXX AND QOR_MODULE_LD)
    install(CODE "
        set(QOR_MODULE_CXX \"${QOR_MODULE_CXX}\")
        set(QOR_MODULE_LD \"${QOR_MODULE_LD}\")
        include(\"${CMAKE_CURRENT_LIST_DIR}/QorToolchainLayout.cmake\")
        qor_toolchain_layout(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/toolchain\")
    ")
endif()
