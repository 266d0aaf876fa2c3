# The EE kernel: scheduler, kernel objects, syscall handlers, handler names and overrides.
add_library(qor_ee_kernel STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ee_host_clock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ee_scheduler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ee_threads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ee_sync_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ee_interrupts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ee_continuations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ee_kernel_snapshot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guest_pointer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/syscall_dispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/syscalls_kernel_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/syscalls_interrupts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/syscalls_system.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sif_commands.cpp
)
target_include_directories(qor_ee_kernel PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_features(qor_ee_kernel PUBLIC cxx_std_20)
target_link_libraries(qor_ee_kernel PUBLIC qor_game_module_abi)
qor_target_defaults(qor_ee_kernel)
