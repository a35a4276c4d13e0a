# The Windows program, cross-built with cmake/mingw-w64-x86_64.cmake (64-bit) or
# cmake/mingw-w64-i686.cmake (32-bit), each in a build folder of its own: the libraries from
# third_party, the program's own layers over the system's Win32, WGL and GDI, the tests that
# run under Wine, and the zip. VORTIQ_HOST_BUILD names the Linux build whose show (show/) and
# icon (icons/vortiq.ico) the program carries.
include(${CMAKE_CURRENT_LIST_DIR}/libraries.cmake)

set(VORTIQ_HOST_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build that made the show and the icon")

# Sizes and offsets are 64 bits wide in the C runtime's file calls too; M_PI is defined as on Linux.
add_compile_definitions(_FILE_OFFSET_BITS=64 _USE_MATH_DEFINES WIN32_LEAN_AND_MEAN NOMINMAX)

# What was found in a prefix built from other inputs, since removed, is looked for again.
if(NOT windowsLibrariesFoundIn STREQUAL librariesPrefix)
  foreach(found SDL2_DIR assimp_DIR SndFile_DIR DevIL_INCLUDE_DIR DevIL_IMPORT_LIBRARY DevIL_DLL)
    unset(${found} CACHE)
  endforeach()
  set(windowsLibrariesFoundIn ${librariesPrefix} CACHE INTERNAL "The libraries' prefix the packages were found in")
endif()

find_package(SDL2 REQUIRED CONFIG)
find_package(assimp REQUIRED CONFIG)
find_package(SndFile REQUIRED CONFIG)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)

# DevIL installs no package file, and its pkg-config file names the library by another name.
find_path(DevIL_INCLUDE_DIR IL/il.h REQUIRED)
find_library(DevIL_IMPORT_LIBRARY NAMES DevIL REQUIRED)
find_file(DevIL_DLL libDevIL.dll PATH_SUFFIXES bin REQUIRED)
add_library(DevIL::IL SHARED IMPORTED)
set_target_properties(DevIL::IL PROPERTIES
  IMPORTED_IMPLIB ${DevIL_IMPORT_LIBRARY}
  IMPORTED_LOCATION ${DevIL_DLL}
  INTERFACE_INCLUDE_DIRECTORIES ${DevIL_INCLUDE_DIR})

include_directories(${CMAKE_SOURCE_DIR})
enable_testing()

add_subdirectory(platform)
add_subdirectory(window)
add_subdirectory(scene)
add_subdirectory(app)
add_subdirectory(command_line)
add_subdirectory(preview)
add_subdirectory(tests/windows_units)

# The program's folder as a zip: the show's exe and the preview's, the LGPL libraries as DLLs, the show, README.txt and
# the licence of everything bundled (the MinGW runtime and zlib from Debian's own copyright files).
set(windowsZip ${CMAKE_BINARY_DIR}/vortiq-windows-${CMAKE_SYSTEM_PROCESSOR}.zip)
file(GLOB bundledLicenses ${CMAKE_SOURCE_DIR}/third_party/licenses/*)
set(licenseStage ${CMAKE_BINARY_DIR}/licenses)
file(MAKE_DIRECTORY ${licenseStage})
configure_file(/usr/share/doc/libz-mingw-w64/copyright ${licenseStage}/zlib.txt COPYONLY)
# Debian names the runtime's package for the architecture: mingw-w64-x86-64-dev, mingw-w64-i686-dev.
string(REGEX REPLACE "-.*" "" mingwArchitecture ${MINGW_TRIPLET})
string(REPLACE "_" "-" mingwArchitecture ${mingwArchitecture})
configure_file(/usr/share/doc/mingw-w64-${mingwArchitecture}-dev/copyright ${licenseStage}/mingw-w64-runtime.txt COPYONLY)
configure_file(/usr/share/doc/gcc-mingw-w64-base/copyright ${licenseStage}/gcc-runtime.txt COPYONLY)
list(APPEND bundledLicenses ${licenseStage}/zlib.txt ${licenseStage}/mingw-w64-runtime.txt ${licenseStage}/gcc-runtime.txt)
# The Windows that README.txt says the program runs on: nothing it calls is newer than Vista's.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86)
  set(supportedWindows "Windows Vista or later (7, 8.1, 10, 11), 32-bit or 64-bit.")
else()
  set(supportedWindows "64-bit Windows Vista or later (7, 8.1, 10, 11).")
endif()
# The show generator's stamp stands for the scene and its textures.
set(showFiles ${VORTIQ_HOST_BUILD}/tools/show/show_scene.stamp ${VORTIQ_HOST_BUILD}/show/vortiq.ogg)
add_custom_command(
  OUTPUT ${windowsZip}
  COMMAND ${CMAKE_COMMAND} "-DPROGRAMS=$<TARGET_FILE:vortiq>$<SEMICOLON>$<TARGET_FILE:vortiq-preview>"
          "-DLIBRARIES=$<TARGET_FILE:DevIL::IL>$<SEMICOLON>$<TARGET_FILE:SndFile::sndfile>"
          -DSHOW=${VORTIQ_HOST_BUILD}/show "-DLICENSES=${bundledLicenses}"
          -DREADME=${CMAKE_SOURCE_DIR}/app/windows_readme.txt "-DSUPPORTED_WINDOWS=${supportedWindows}" -DVERSION=${PROJECT_VERSION} -DSTRIP=${CMAKE_STRIP}
          -DSTAGE=${CMAKE_BINARY_DIR}/zip -DZIP=${windowsZip} -P ${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake
  DEPENDS vortiq vortiq-preview ${showFiles} ${bundledLicenses} ${CMAKE_SOURCE_DIR}/app/windows_readme.txt
          ${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake
  COMMENT "Packing ${windowsZip}"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${windowsZip})
