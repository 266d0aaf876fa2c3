# SHA-256 on its own, so that the graphics library does not take the platform's crypto library with it,
# and the disc fuzzers' own tree can build it without the rest of the common library.
add_library(common_sha256 STATIC ${CMAKE_CURRENT_LIST_DIR}/Sha256Digest_posix.cpp ${CMAKE_CURRENT_LIST_DIR}/Sha256File.cpp)
set_target_properties(common_sha256 PROPERTIES POSITION_INDEPENDENT_CODE ON)
get_filename_component(_qor_sha256_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
target_include_directories(common_sha256 PUBLIC "${_qor_sha256_root}")
target_link_libraries(common_sha256 PRIVATE OpenSSL::Crypto)
qor_target_defaults(common_sha256)
