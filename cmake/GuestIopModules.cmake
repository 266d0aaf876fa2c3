# IOP (R3000) guest modules for the tests, built by Debian's MIPS cross compiler.
#   qor_add_iop_module(<name> SOURCES a.c b.S ... [CFLAGS ...] [VERSION 0x0101])
#       -> target iop_<name>, file ${QOR_GUEST_DIR}/iop/<name>.irx
# An IRX here is linked at address 0 with its relocations kept (-q), its type set to the IOP relocatable type
# 0xFF80, and an IOP module record (type 0x70000080: module info, entry, gp, text/data/bss sizes, version, name).
# Besides, <name>.at.elf is the same module linked by ld at QOR_IOP_FIXED_BASE, and <name>.at-6e000.elf at 0x6E000
# (the sound module's load address, whose low half carries into HI16), so a test can compare relocation.
find_program(QOR_MIPS_GCC mipsel-linux-gnu-gcc)
find_program(QOR_MIPS_LD mipsel-linux-gnu-ld)

set(QOR_IOP_FIXED_BASE 0x10000)
set(QOR_IOP_CFLAGS -march=r3000 -mabi=32 -msoft-float -nostdlib -ffreestanding -mno-abicalls -fno-pic -G0
    -mno-gpopt -O2 -g -fno-builtin -fno-stack-protector -Wall)
set(QOR_GUEST_IOP_SUPPORT "${CMAKE_SOURCE_DIR}/tests/guest/iop")

function(qor_add_iop_module name)
    if(NOT QOR_MIPS_GCC OR NOT QOR_MIPS_LD)
        return()
    endif()
    cmake_parse_arguments(M "" "VERSION" "SOURCES;CFLAGS" ${ARGN})
    if(NOT M_VERSION)
        set(M_VERSION 0x0101)
    endif()
    set(outdir "${CMAKE_BINARY_DIR}/guest/iop/${name}.d")
    set(objects "")
    foreach(src ${M_SOURCES})
        get_filename_component(abs "${src}" ABSOLUTE)
        get_filename_component(base "${src}" NAME)
        set(obj "${outdir}/${base}.o")
        add_custom_command(OUTPUT "${obj}"
            COMMAND "${QOR_MIPS_GCC}" ${QOR_IOP_CFLAGS} ${M_CFLAGS} -I "${QOR_GUEST_IOP_SUPPORT}/include"
                    -MD -MF "${obj}.d" -c "${abs}" -o "${obj}"
            DEPENDS "${abs}"
            DEPFILE "${obj}.d"
            COMMENT "Guest IOP ${name}: ${base}"
            VERBATIM)
        list(APPEND objects "${obj}")
    endforeach()

    # The module record's name, as linker-script bytes (the script has no string directive).
    set(name_bytes "")
    string(LENGTH "${name}" name_length)
    math(EXPR last "${name_length} - 1")
    foreach(i RANGE ${last})
        string(SUBSTRING "${name}" ${i} 1 ch)
        string(HEX "${ch}" code)
        string(APPEND name_bytes "BYTE(0x${code}) ")
    endforeach()
    set(IRX_NAME_BYTES "${name_bytes}BYTE(0)")
    set(IRX_VERSION "${M_VERSION}")
    set(script "${outdir}/irx.ld")
    configure_file("${QOR_GUEST_IOP_SUPPORT}/irx.ld.in" "${script}" @ONLY)

    set(irx "${CMAKE_BINARY_DIR}/guest/iop/${name}.irx")
    set(fixed "${CMAKE_BINARY_DIR}/guest/iop/${name}.at.elf")
    set(fixed6e "${CMAKE_BINARY_DIR}/guest/iop/${name}.at-6e000.elf")
    add_custom_command(OUTPUT "${irx}" "${fixed}" "${fixed6e}"
        COMMAND "${QOR_MIPS_LD}" -q --no-check-sections -z max-page-size=16 --defsym=IRX_BASE=0
                -T "${script}" ${objects} -o "${irx}"
        # e_type (offset 16) becomes 0xFF80, the IOP relocatable module.
        COMMAND sh -c "printf '\\200\\377' | dd of='${irx}' bs=1 seek=16 conv=notrunc status=none"
        COMMAND "${QOR_MIPS_LD}" --no-check-sections -z max-page-size=16 --defsym=IRX_BASE=${QOR_IOP_FIXED_BASE}
                -T "${script}" ${objects} -o "${fixed}"
        COMMAND "${QOR_MIPS_LD}" --no-check-sections -z max-page-size=16 --defsym=IRX_BASE=0x6E000
                -T "${script}" ${objects} -o "${fixed6e}"
        DEPENDS ${objects} "${script}"
        COMMENT "Guest IOP ${name}.irx"
        VERBATIM)
    add_custom_target(iop_${name} ALL DEPENDS "${irx}" "${fixed}" "${fixed6e}")
    set_target_properties(iop_${name} PROPERTIES IOP_MODULE "${irx}" IOP_FIXED_ELF "${fixed}")
endfunction()
