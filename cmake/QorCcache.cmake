# ccache keeps CI and rebuilds fast when it is installed; the build works without it.
find_program(QOR_CCACHE ccache)
if(QOR_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${QOR_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QOR_CCACHE}")
endif()
