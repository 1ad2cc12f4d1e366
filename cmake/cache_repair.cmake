# Included before project(), which would keep what this removes.
#
# A configure run that found no compiler (a preset's, not yet installed)
# still caches what the compiler's detection would have set: the executable
# format as Unknown, empty flags for each build type (no -g), the binary
# tools of no compiler. CMake keeps them once the compiler is there, so that
# generating fails on the install's RPATH and a debug build has no debug
# information. Only such a run caches the format Unknown: then those entries
# go, and the detection sets them afresh.
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "Unknown")
  get_cmake_property(entries CACHE_VARIABLES)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^CMAKE_((C|CXX|EXE_LINKER|MODULE_LINKER|SHARED_LINKER|STATIC_LINKER)_FLAGS_(DEBUG|RELEASE|MINSIZEREL|RELWITHDEBINFO)|(C|CXX)_COMPILER_(AR|RANLIB)|ADDR2LINE|AR|DLLTOOL|LINKER|NM|OBJCOPY|OBJDUMP|RANLIB|READELF|STRIP|EXECUTABLE_FORMAT)$")
      unset(${entry} CACHE)
    endif()
  endforeach()
endif()
