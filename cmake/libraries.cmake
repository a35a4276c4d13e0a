# The libraries of third_party/, for the Windows build and the Linux archive's, are built once into
# a prefix named for a hash of their tarballs, patches, recipe and the toolchain file, and reused
# while those are unchanged.
set(librarySources ${CMAKE_SOURCE_DIR}/third_party)
file(GLOB libraryInputs ${librarySources}/*.tar.xz ${librarySources}/patches/*.patch)
list(APPEND libraryInputs ${librarySources}/CMakeLists.txt ${CMAKE_TOOLCHAIN_FILE})
list(SORT libraryInputs)
set(libraryDigests "")
foreach(input IN LISTS libraryInputs)
  file(SHA256 ${input} digest)
  string(APPEND libraryDigests ${digest})
endforeach()
string(SHA256 libraryKey "${libraryDigests}")
string(SUBSTRING ${libraryKey} 0 16 libraryKey)

set(librariesPrefix ${CMAKE_BINARY_DIR}/libraries-${libraryKey})
set(librariesBuild ${CMAKE_BINARY_DIR}/libraries-build-${libraryKey})
# What an earlier configuration found among libraries built from other inputs is looked for again.
get_cmake_property(cachedVariables CACHE_VARIABLES)
foreach(variable IN LISTS cachedVariables)
  string(FIND "${${variable}}" "${CMAKE_BINARY_DIR}/libraries-" anyPrefix)
  string(FIND "${${variable}}" "${librariesPrefix}" thisPrefix)
  if(anyPrefix GREATER -1 AND thisPrefix EQUAL -1)
    unset(${variable} CACHE)
  endif()
endforeach()
if(NOT EXISTS ${librariesPrefix}/complete)
  # Libraries built from other inputs are not used again.
  file(GLOB staleLibraries ${CMAKE_BINARY_DIR}/libraries-*)
  if(staleLibraries)
    file(REMOVE_RECURSE ${staleLibraries})
  endif()
  message(STATUS "Building the libraries into ${librariesPrefix} (a few minutes)")
  set(toolchain "")
  if(CMAKE_TOOLCHAIN_FILE)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${librarySources} -B ${librariesBuild} -G Ninja ${toolchain}
            -DLIBRARIES_PREFIX=${librariesPrefix}
    RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "Configuring the libraries failed")
  endif()
  # One library at a time, each built with two jobs.
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${librariesBuild} -j1 RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "Building the libraries failed (logs in ${librariesBuild})")
  endif()
  file(TOUCH ${librariesPrefix}/complete)
endif()

list(APPEND CMAKE_FIND_ROOT_PATH ${librariesPrefix})
list(APPEND CMAKE_PREFIX_PATH ${librariesPrefix})
# The build system's own pkg-config files must not leak into this build.
set(ENV{PKG_CONFIG_LIBDIR} ${librariesPrefix}/lib/pkgconfig)
