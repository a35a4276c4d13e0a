# The Windows build's libraries (third_party/) are built once into a prefix named for a hash of
# their tarballs, patches, recipe and the toolchain file, and reused while those are unchanged.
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
if(NOT EXISTS ${librariesPrefix}/complete)
  # Libraries built from other inputs are not used again.
  file(GLOB staleLibraries ${CMAKE_BINARY_DIR}/libraries-*)
  if(staleLibraries)
    file(REMOVE_RECURSE ${staleLibraries})
  endif()
  message(STATUS "Building the Windows libraries into ${librariesPrefix} (a few minutes)")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${librarySources} -B ${librariesBuild} -G Ninja
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DLIBRARIES_PREFIX=${librariesPrefix}
    RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "Configuring the Windows libraries failed")
  endif()
  # One library at a time, each built with two jobs.
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${librariesBuild} -j1 RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "Building the Windows libraries failed (logs in ${librariesBuild})")
  endif()
  file(TOUCH ${librariesPrefix}/complete)
endif()

list(APPEND CMAKE_FIND_ROOT_PATH ${librariesPrefix})
list(APPEND CMAKE_PREFIX_PATH ${librariesPrefix})
# The host's pkg-config files must not leak into the cross build.
set(ENV{PKG_CONFIG_LIBDIR} ${librariesPrefix}/lib/pkgconfig)
