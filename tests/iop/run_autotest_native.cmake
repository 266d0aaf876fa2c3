# Runs one IOP test module through its translation: iop-translate at the base the loader gives it, the
# sdk's module entry source compiled as the module build does, then iop-run with that code in verify mode.
# Passes when no DIFFERENCE is reported and the output equals the hardware's.
# Variables: IOP_RUN, IOP_TRANSLATE, CXX, SDK, MODULE, EXPECTED, WORK.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/gen/iop_native")
execute_process(COMMAND "${IOP_RUN}" "${MODULE}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 280)
string(REGEX MATCH "loaded IRX id=[0-9]+ entry=0x[0-9a-f]+ base=0x([0-9a-f]+)" found "${err}")
if(NOT found)
    message(FATAL_ERROR "no load base in the interpreter's run of ${MODULE}:\n${err}")
endif()
set(base "${CMAKE_MATCH_1}")
execute_process(COMMAND "${IOP_TRANSLATE}" --base ${base} --text "${MODULE}" "${WORK}/gen/iop_native/adxi_native.cpp"
                OUTPUT_VARIABLE analysis ERROR_VARIABLE terr RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "iop-translate failed on ${MODULE}: ${terr}")
endif()
execute_process(COMMAND "${CXX}" -print-resource-dir OUTPUT_VARIABLE resource OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${CXX}" -std=gnu++20 -nostdinc -nostdinc++ -ffreestanding -fno-rtti -fno-threadsafe-statics
                        -O2 -DQOR_GAME_MODULE_BUILD -DQOR_MODULE_IOP -fPIC -shared -nostdlib -isystem "${resource}/include"
                        -I "${WORK}/gen" -I "${SDK}/game_module/iop_shim" -I "${SDK}/inc" -I "${SDK}/game_module"
                        -I "${SDK}/host" "${SDK}/game_module/module_entry.cpp" -o "${WORK}/translated.so"
                ERROR_VARIABLE cerr RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the translated source of ${MODULE} does not compile:\n${cerr}")
endif()
set(ENV{QOR_IOP_NATIVE_VERIFY} 1)
execute_process(COMMAND "${IOP_RUN}" --native "${WORK}/translated.so" "${MODULE}" OUTPUT_VARIABLE output
                ERROR_VARIABLE log RESULT_VARIABLE rc TIMEOUT 280)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "iop-run failed (${rc}) on the translated ${MODULE}:\n${log}")
endif()
string(FIND "${log}" "DIFFERENCE" difference)
if(NOT difference EQUAL -1)
    message(FATAL_ERROR "verify mode found a difference in ${MODULE}:\n${log}")
endif()
string(FIND "${analysis}" " 0 entry points" none)
if(none EQUAL -1 AND NOT log MATCHES "native module cri_adxi active \\([0-9]+ entry points, verify\\)")
    message(FATAL_ERROR "the translated code of ${MODULE} never became active:\n${log}")
endif()
string(REGEX MATCH "[0-9]+ functions \\(refused [0-9]+\\), [0-9]+ blocks, [0-9]+ instructions, [0-9]+ entry points"
       summary "${analysis}")
message(STATUS "${summary}")

include("${CMAKE_CURRENT_LIST_DIR}/autotest_markers.cmake")
between_markers("${output}" got)
file(READ "${EXPECTED}" expected)
between_markers("${expected}" want)
if(NOT got STREQUAL want)
    file(WRITE "${WORK}/got.txt" "${got}")
    file(WRITE "${WORK}/want.txt" "${want}")
    execute_process(COMMAND diff -u "${WORK}/want.txt" "${WORK}/got.txt" OUTPUT_VARIABLE delta)
    message(FATAL_ERROR "translated output differs from the hardware's for ${MODULE}:\n${delta}")
endif()
file(REMOVE_RECURSE "${WORK}")
