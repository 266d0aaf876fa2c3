# Guest programs for the tests, built by Debian's MIPS cross compiler.
#   qor_add_ee_program(<name> SOURCES a.c b.S ... [CFLAGS ...] [DATA files...] [NO_CRT0])
#       -> target guest_<name>, file ${QOR_GUEST_DIR}/ee/<name>.elf (R5900, loads at 0x00100000)
# The fixtures are built whenever the cross compiler is present; QOR_HAVE_GUEST_TOOLCHAIN tells the tests.
find_program(QOR_MIPS_GCC mipsel-linux-gnu-gcc)
if(QOR_MIPS_GCC)
    set(QOR_HAVE_GUEST_TOOLCHAIN ON)
else()
    set(QOR_HAVE_GUEST_TOOLCHAIN OFF)
    message(STATUS "mipsel-linux-gnu-gcc not found: guest test programs are not built")
endif()

set(QOR_GUEST_DIR "${CMAKE_BINARY_DIR}/guest")
set(QOR_GUEST_EE_SUPPORT "${CMAKE_SOURCE_DIR}/tests/guest/ee")

set(QOR_EE_CFLAGS -march=r5900 -mabi=32 -msingle-float -nostdlib -ffreestanding -mno-abicalls -fno-pic -G0
    -O2 -g -fno-builtin -fno-stack-protector -Wall)

function(qor_add_ee_program name)
    if(NOT QOR_HAVE_GUEST_TOOLCHAIN)
        return()
    endif()
    # DATA: files the sources take in whole (.incbin), which the compiler's dependency list leaves out.
    cmake_parse_arguments(G "NO_CRT0" "" "SOURCES;CFLAGS;DATA" ${ARGN})
    set(outdir "${QOR_GUEST_DIR}/ee/${name}.d")
    set(objects "")
    set(sources ${G_SOURCES})
    if(NOT G_NO_CRT0)
        list(PREPEND sources "${QOR_GUEST_EE_SUPPORT}/crt0.S" "${QOR_GUEST_EE_SUPPORT}/kernel.S"
             "${QOR_GUEST_EE_SUPPORT}/sdk_stubs.c")
    endif()
    foreach(src ${sources})
        get_filename_component(abs "${src}" ABSOLUTE)
        get_filename_component(base "${src}" NAME)
        set(obj "${outdir}/${base}.o")
        add_custom_command(OUTPUT "${obj}"
            COMMAND "${QOR_MIPS_GCC}" ${QOR_EE_CFLAGS} ${G_CFLAGS} -I "${QOR_GUEST_EE_SUPPORT}/include"
                    -MD -MF "${obj}.d" -c "${abs}" -o "${obj}"
            DEPENDS "${abs}" ${G_DATA}
            DEPFILE "${obj}.d"
            COMMENT "Guest EE ${name}: ${base}"
            VERBATIM)
        list(APPEND objects "${obj}")
    endforeach()
    set(elf "${QOR_GUEST_DIR}/ee/${name}.elf")
    add_custom_command(OUTPUT "${elf}"
        COMMAND "${QOR_MIPS_GCC}" ${QOR_EE_CFLAGS} -static -no-pie -T "${QOR_GUEST_EE_SUPPORT}/ee.ld" -Wl,--build-id=none
                ${objects} -lgcc -o "${elf}"
        DEPENDS ${objects} "${QOR_GUEST_EE_SUPPORT}/ee.ld"
        COMMENT "Guest EE ${name}.elf"
        VERBATIM)
    add_custom_target(guest_${name} ALL DEPENDS "${elf}")
    set_target_properties(guest_${name} PROPERTIES GUEST_ELF "${elf}")
endfunction()
