# What every cross-built Windows test project sets after its project(): the source tree and fmt's folder it
# is given, C++20, and fmt's headers alone (without the rest of the host's include folder) in `fmt_dir`.
set(QOR_SOURCE_DIR "" CACHE PATH "the qor source tree")
set(QOR_FMT_INCLUDE_DIR "" CACHE PATH "the folder holding fmt/format.h")
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(fmt_dir "${CMAKE_BINARY_DIR}/fmt-include")
file(MAKE_DIRECTORY "${fmt_dir}")
file(CREATE_LINK "${QOR_FMT_INCLUDE_DIR}/fmt" "${fmt_dir}/fmt" SYMBOLIC)
