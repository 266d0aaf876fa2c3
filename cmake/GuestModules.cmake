# Game modules made from guest programs for the tests, by scripts/guest-module.sh (kiro_recomp, then the
# module's compile and link commands).
#   qor_add_guest_module(<name> ELF_TARGET guest_<x> [CONFIG "toml line" ...])
#       -> target guest_module_<name>, property GUEST_MODULE: the built libqor_game.so
find_program(QOR_MODULE_CXX clang++)
find_program(QOR_MODULE_LD ld.lld)

function(qor_add_guest_module name)
    if(NOT QOR_MODULE_CXX OR NOT QOR_MODULE_LD)
        message(STATUS "clang++ or ld.lld not found: game module ${name} is not built")
        return()
    endif()
    cmake_parse_arguments(M "" "ELF_TARGET;ELF" "CONFIG" ${ARGN})
    if(M_ELF_TARGET)
        if(NOT TARGET ${M_ELF_TARGET})
            return()
        endif()
        get_target_property(elf ${M_ELF_TARGET} GUEST_ELF)
    else()
        set(elf "${M_ELF}")
    endif()
    set(out "${CMAKE_BINARY_DIR}/guest_modules/${name}")
    set(module "${out}/libqor_game.so")
    add_custom_command(OUTPUT "${module}"
        COMMAND ${CMAKE_COMMAND} -E env "KIRO_RECOMP=$<TARGET_FILE:kiro_recomp>" "QOR_BUILD_DIR=${CMAKE_BINARY_DIR}"
                "CXX=${QOR_MODULE_CXX}" "LD=${QOR_MODULE_LD}" JOBS=4
                "${CMAKE_SOURCE_DIR}/scripts/guest-module.sh" "${elf}" "${out}" ${M_CONFIG}
        DEPENDS kiro_recomp "${elf}" "${CMAKE_SOURCE_DIR}/scripts/guest-module.sh"
        COMMENT "Game module ${name}"
        VERBATIM)
    add_custom_target(guest_module_${name} ALL DEPENDS "${module}")
    add_dependencies(guest_module_${name} qor_host_functions_generated)
    if(M_ELF_TARGET)
        add_dependencies(guest_module_${name} ${M_ELF_TARGET})
    endif()
    set_target_properties(guest_module_${name} PROPERTIES GUEST_MODULE "${module}")
endfunction()
