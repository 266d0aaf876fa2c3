# Warnings and sanitizers shared by every target of the project.
add_library(qor_defaults INTERFACE)
target_compile_options(qor_defaults INTERFACE
    $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra -Wno-unused-parameter>)
# Everything is built position-independent for the run-time-loaded libraries, whose exports are only their
# C entry points: no definition of ours is ever replaced at load time, so calls within a unit may be inlined.
target_compile_options(qor_defaults INTERFACE $<$<COMPILE_LANGUAGE:CXX,C>:-fno-semantic-interposition>)
# Includes are rooted at the source tree: "runtime/kernel/ee_scheduler.h".
target_include_directories(qor_defaults INTERFACE "${PROJECT_SOURCE_DIR}")

# Debug info is most of a build's size (every test binary carries it): keep it compressed in objects and binaries.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(CheckCompilerFlag)
    include(CheckLinkerFlag)
    check_compiler_flag(CXX "-gz=zlib" QOR_HAS_GZ)
    check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" QOR_HAS_COMPRESSED_DEBUG_LINK)
    if(QOR_HAS_GZ)
        add_compile_options($<$<COMPILE_LANGUAGE:CXX,C>:-gz=zlib>)
    endif()
    if(QOR_HAS_COMPRESSED_DEBUG_LINK)
        add_link_options(-Wl,--compress-debug-sections=zlib)
    endif()
endif()

if(QOR_SANITIZE)
    set(_qor_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${_qor_san})
    add_link_options(-fsanitize=address,undefined)
endif()
if(QOR_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
# A fuzz build (clang with QOR_BUILD_FUZZERS, in a build folder of its own) gives every unit libFuzzer's
# coverage counters and the sanitizers, so that a fuzz target is guided by the branches of the code it
# drives, not only by its own file's.
if(QOR_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX,C>:-fsanitize=fuzzer-no-link,address,undefined>
                        $<$<COMPILE_LANGUAGE:CXX,C>:-fno-omit-frame-pointer>)
    add_link_options(-fsanitize=address,undefined)
endif()

# qor_target_defaults(<target>): the project's warnings on a target.
function(qor_target_defaults target)
    target_link_libraries(${target} PRIVATE qor_defaults)
endfunction()

# qor_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...]): one GoogleTest executable under CTest.
function(qor_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    qor_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} qor_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    # The timeout only stops a test that hangs; no test measures time.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
    qor_label_discovered_tests(${name} ${T_LABELS})
endfunction()

# qor_label_discovered_tests(<target> <label>...): the labels on every test discovered in <target>.
# gtest_discover_tests splits a label list given in PROPERTIES into separate property names, so the labels
# are set by a file that CTest reads after the discovered tests.
function(qor_label_discovered_tests target)
    if(NOT ARGN)
        return()
    endif()
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${file}" "if(DEFINED ${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARGN}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# qor_add_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark executable, not run by CTest.
function(qor_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT TARGET benchmark::benchmark)
        return()
    endif()
    add_executable(${name} ${B_SOURCES})
    qor_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${B_LIBS} qor_test_support benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

# qor_runtime_unit(<name> <sources>...): one unit of the guest runtime, an object library that qor_runtime
# gathers; includes are rooted at the source tree.
function(qor_runtime_unit name)
    add_library(${name} OBJECT ${ARGN})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC qor_game_module_abi Threads::Threads)
    qor_target_defaults(${name})
endfunction()

# qor_add_fuzzer(<name> SOURCES ... [LIBS ...] [SEEDS <folder>] [SMOKE_LABELS ...]): a libFuzzer executable in
# build/fuzz, made only with clang and QOR_BUILD_FUZZERS; SEEDS names the folder of small valid inputs its runs
# start from (new inputs go to build/fuzz/<name>.corpus); with SMOKE_LABELS CTest also runs it for a few
# seconds from them, or from an empty corpus without seeds (crashes are left in build/fuzz).
function(qor_add_fuzzer name)
    cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS;SMOKE_LABELS" ${ARGN})
    if(NOT QOR_BUILD_FUZZERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    add_executable(${name} ${F_SOURCES})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    set(corpus)
    if(F_SEEDS)
        set(corpus "${CMAKE_BINARY_DIR}/fuzz/${name}.corpus" "${CMAKE_CURRENT_SOURCE_DIR}/${F_SEEDS}")
        file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz/${name}.corpus")
    endif()
    if(F_SMOKE_LABELS)
        add_test(NAME ${name}_smoke COMMAND ${name} -max_total_time=3 -rss_limit_mb=2048
                 "-artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/" ${corpus})
        set_tests_properties(${name}_smoke PROPERTIES LABELS "${F_SMOKE_LABELS};fuzz" TIMEOUT 120)
    endif()
endfunction()

# qor_add_wine_test(<test> PROJECT <name> EXE <file> SCRIPT <script> LABELS <labels>...): the test program in
# this folder's windows/ subfolder cross-built with mingw-w64 when its compiler is there, and a CTest test that
# runs it under Wine through the script (which skips with code 77 when it cannot run).
function(qor_add_wine_test test)
    cmake_parse_arguments(W "" "PROJECT;EXE;SCRIPT" "LABELS" ${ARGN})
    find_program(QOR_MINGW_CXX x86_64-w64-mingw32-g++-posix)
    if(QOR_MINGW_CXX)
        include(ExternalProject)
        find_path(QOR_FMT_INCLUDE_DIR fmt/format.h REQUIRED)
        ExternalProject_Add(${W_PROJECT}
            SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/windows"
            BINARY_DIR "${CMAKE_CURRENT_BINARY_DIR}/windows"
            CMAKE_ARGS -G Ninja "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake"
                "-DQOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DQOR_FMT_INCLUDE_DIR=${QOR_FMT_INCLUDE_DIR}"
                -DCMAKE_BUILD_TYPE=Release
            BUILD_ALWAYS ON
            INSTALL_COMMAND "")
    endif()
    add_test(NAME ${test}
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/windows/${W_SCRIPT}" "${CMAKE_CURRENT_BINARY_DIR}/windows/${W_EXE}")
    set_tests_properties(${test} PROPERTIES LABELS "${W_LABELS}" SKIP_RETURN_CODE 77 TIMEOUT 600)
endfunction()
