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
# The independent oracle of the VU0 library's float results in the tests.
pkg_check_modules(QOR_MPFR REQUIRED IMPORTED_TARGET mpfr)
pkg_check_modules(QOR_ZSTD REQUIRED IMPORTED_TARGET libzstd)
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
