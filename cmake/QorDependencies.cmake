# Every outside library the project uses, found once here; scripts/install-deps.sh installs them.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(fmt REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(CURL REQUIRED)
find_package(SDL2 REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(CPUINFO REQUIRED IMPORTED_TARGET libcpuinfo)
pkg_check_modules(QOR_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg libwebp)
pkg_check_modules(QOR_LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(QOR_FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(QOR_KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)
# The audio output: SoundTouch's time stretching and the cubeb back end.
pkg_check_modules(QOR_SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
find_package(cubeb REQUIRED)
# The independent oracle of the VU0 library's float results in the tests.
pkg_check_modules(QOR_MPFR REQUIRED IMPORTED_TARGET mpfr)
pkg_check_modules(QOR_ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(QOR_LZ4 REQUIRED IMPORTED_TARGET liblz4)
# Save-state containers.
pkg_check_modules(QOR_ZIP REQUIRED IMPORTED_TARGET libzip)
# The MPEG library's MPEG-2 video decoder, parser and RGBA conversion.
pkg_check_modules(QOR_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
# The rest of FFmpeg's headers, for the GS capture, which loads the libraries at run time.
pkg_check_modules(QOR_FFMPEG_CAPTURE REQUIRED IMPORTED_TARGET libavformat libswresample)

if(QOR_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(QOR_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
endif()

# Dear ImGui (Debian's static library with its SDL2 platform back end, and stb for its font rasterizer) for the
# setup screens; the SDL renderer back end ships as a source file in the package's examples.
pkg_check_modules(QOR_IMGUI REQUIRED IMPORTED_TARGET imgui)
# SVG icons of the full-screen layer, drawn through cairo.
pkg_check_modules(QOR_RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
set(QOR_IMGUI_EXAMPLE_ROOTS)
foreach(prefix ${CMAKE_SYSTEM_PREFIX_PATH})
    list(APPEND QOR_IMGUI_EXAMPLE_ROOTS "${prefix}/share/doc/libimgui-dev/examples/backends")
endforeach()
find_file(QOR_IMGUI_SDL_RENDERER imgui_impl_sdlrenderer.cpp PATHS ${QOR_IMGUI_EXAMPLE_ROOTS} REQUIRED)
add_library(qor_imgui STATIC "${QOR_IMGUI_SDL_RENDERER}")
target_include_directories(qor_imgui SYSTEM PUBLIC ${QOR_IMGUI_INCLUDE_DIRS} "${QOR_IMGUI_INCLUDEDIR}/backends")
target_link_libraries(qor_imgui PUBLIC PkgConfig::QOR_IMGUI SDL2::SDL2)
# The two DejaVu faces the setup screens embed.
set(QOR_FONT_ROOTS)
foreach(prefix ${CMAKE_SYSTEM_PREFIX_PATH})
    list(APPEND QOR_FONT_ROOTS "${prefix}/share/fonts/truetype/dejavu")
endforeach()
find_file(QOR_FONT_BOLD DejaVuSans-Bold.ttf PATHS ${QOR_FONT_ROOTS} REQUIRED)
find_file(QOR_FONT_BOOK DejaVuSans.ttf PATHS ${QOR_FONT_ROOTS} REQUIRED)
