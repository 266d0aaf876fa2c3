# Runs one IOP test module with iop-run and compares its output from "-- TEST BEGIN" to "-- TEST END"
# with the output that real hardware gave.  Variables: IOP_RUN, MODULE, EXPECTED, and RUN_ARGS (a list of
# further arguments of the runner, optional).
execute_process(COMMAND "${IOP_RUN}" "${MODULE}" ${RUN_ARGS} OUTPUT_VARIABLE output RESULT_VARIABLE rc TIMEOUT 280)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "iop-run failed (${rc}) on ${MODULE}")
endif()
file(READ "${EXPECTED}" expected)

include("${CMAKE_CURRENT_LIST_DIR}/autotest_markers.cmake")

between_markers("${output}" got)
between_markers("${expected}" want)
if(NOT got STREQUAL want)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/got.txt" "${got}")
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/want.txt" "${want}")
    execute_process(COMMAND diff -u "${CMAKE_CURRENT_BINARY_DIR}/want.txt" "${CMAKE_CURRENT_BINARY_DIR}/got.txt"
                    OUTPUT_VARIABLE delta)
    message(FATAL_ERROR "output differs from the hardware's for ${MODULE}:\n${delta}")
endif()
