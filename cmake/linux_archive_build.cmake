# The Linux archive's programs, built in a Debian 11 system (scripts/build-linux-archive) so that
# they need glibc 2.31 at most: vortiq and vortiq-preview against the libraries of third_party/,
# and the archive of their folder. VORTIQ_HOST_BUILD names the Linux build whose show (show/) the
# archive carries.
include(${CMAKE_CURRENT_LIST_DIR}/libraries.cmake)

set(VORTIQ_HOST_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build that made the show")

# GLU is linked in from Debian's static library: no distribution can be relied on to install it,
# and its licence (SGI Free Software License B) asks only that its notice goes with it.
find_library(OPENGL_glu_LIBRARY libGLU.a REQUIRED)
find_package(SDL2 REQUIRED CONFIG)
find_package(assimp REQUIRED CONFIG)
find_package(SndFile REQUIRED CONFIG)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)

# DevIL installs no package file, and its pkg-config file names no location.
find_path(DevIL_INCLUDE_DIR IL/il.h REQUIRED)
find_library(DevIL_LIBRARY NAMES IL REQUIRED)
add_library(DevIL::IL SHARED IMPORTED)
set_target_properties(DevIL::IL PROPERTIES
  IMPORTED_LOCATION ${DevIL_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${DevIL_INCLUDE_DIR})

# The C++ and GCC runtimes are linked in, the LGPL libraries (DevIL, libsndfile) come as shared
# libraries in lib/, found there from either program's place; the rest is linked in.
add_link_options(-static-libstdc++ -static-libgcc -Wl,--as-needed)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)

include_directories(${CMAKE_SOURCE_DIR})
add_subdirectory(platform)
add_subdirectory(window)
add_subdirectory(scene)
add_subdirectory(app)
add_subdirectory(command_line)
add_subdirectory(preview)
set_target_properties(vortiq PROPERTIES INSTALL_RPATH "\$ORIGIN")
set_target_properties(vortiq-preview PROPERTIES INSTALL_RPATH "\$ORIGIN/lib")

# The launcher, as installed (packaging/vortiq.in), starts lib/vortiq in the folder's own show.
set(program_from_launcher lib)
set(show_from_launcher .)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vortiq.in ${CMAKE_BINARY_DIR}/launcher/vortiq @ONLY)

# The archive: one folder of the launcher, the preview, lib/ with the program and the LGPL
# libraries, the show, README and the licence of everything bundled (GLU's, zlib's and the GCC
# runtime's from the Debian 11 system's own copyright files).
set(archive ${CMAKE_BINARY_DIR}/vortiq-linux-x86_64.tar.gz)
file(GLOB bundledLicenses ${CMAKE_SOURCE_DIR}/third_party/licenses/*)
set(licenseStage ${CMAKE_BINARY_DIR}/licenses)
file(MAKE_DIRECTORY ${licenseStage})
configure_file(/usr/share/doc/libglu1-mesa/copyright ${licenseStage}/GLU.txt COPYONLY)
configure_file(/usr/share/doc/zlib1g/copyright ${licenseStage}/zlib.txt COPYONLY)
configure_file(/usr/share/doc/libgcc-s1/copyright ${licenseStage}/gcc-runtime.txt COPYONLY)
list(APPEND bundledLicenses ${licenseStage}/GLU.txt ${licenseStage}/zlib.txt ${licenseStage}/gcc-runtime.txt)
set(showFiles ${VORTIQ_HOST_BUILD}/tools/show/show_scene.stamp ${VORTIQ_HOST_BUILD}/show/vortiq.ogg)
set(readme ${CMAKE_SOURCE_DIR}/app/linux_readme.txt)
add_custom_command(
  OUTPUT ${archive}
  COMMAND ${CMAKE_COMMAND} -DLAUNCHER=${CMAKE_BINARY_DIR}/launcher/vortiq -DPROGRAM=$<TARGET_FILE:vortiq>
          -DPREVIEW=$<TARGET_FILE:vortiq-preview>
          "-DLIBRARIES=$<TARGET_FILE:DevIL::IL>$<SEMICOLON>$<TARGET_FILE:SndFile::sndfile>"
          -DSHOW=${VORTIQ_HOST_BUILD}/show "-DLICENSES=${bundledLicenses}" -DREADME=${readme}
          -DVERSION=${PROJECT_VERSION} -DSTAGE=${CMAKE_BINARY_DIR}/archive -DARCHIVE=${archive}
          -P ${CMAKE_CURRENT_LIST_DIR}/linux_archive.cmake
  DEPENDS vortiq vortiq-preview ${CMAKE_BINARY_DIR}/launcher/vortiq ${showFiles} ${bundledLicenses} ${readme}
          ${CMAKE_CURRENT_LIST_DIR}/linux_archive.cmake
  COMMENT "Packing ${archive}"
  VERBATIM)
add_custom_target(linux_archive ALL DEPENDS ${archive})
