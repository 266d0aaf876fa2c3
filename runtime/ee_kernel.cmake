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
    ${CMAKE_CURRENT_LIST_DIR}/sif_module_registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/syscalls_elf_boot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/elf_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/elf_segments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guest_paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/runtime_paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/handler_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_overrides.cpp
)
target_include_directories(qor_ee_kernel PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_features(qor_ee_kernel PUBLIC cxx_std_20)
# The kernel and the runtime call each other: the runtime owns the scheduler and traps syscalls into the
# kernel, the kernel uses the runtime's stub warning and log.
target_link_libraries(qor_ee_kernel PUBLIC qor_game_module_abi qor_runtime PRIVATE ZLIB::ZLIB)
target_sources(qor_runtime PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/runtime_kernel_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ee_kernel_entries.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_thread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/elf_loader.cpp)
if(QOR_PLATFORM_POSIX)
    target_sources(qor_runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/thread_name_posix.cpp)
endif()
target_link_libraries(qor_runtime PUBLIC qor_ee_kernel)
qor_target_defaults(qor_ee_kernel)
