# Per-platform names that the code reads as constants (one place each).
if(WIN32)
    set(QOR_PLATFORM_POSIX OFF)
    set(QOR_SHARED_SUFFIX ".dll")
else()
    set(QOR_PLATFORM_POSIX ON)
    set(QOR_SHARED_SUFFIX ".so")
endif()
