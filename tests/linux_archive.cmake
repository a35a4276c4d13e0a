# The Linux archive that scripts/build-linux-archive makes (./test builds it before the tests),
# tried in a minimal Debian 11 system of its own (tests/linux_archive/test-system, made once per
# run) and on this system.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

set(linuxArchive ${CMAKE_SOURCE_DIR}/build-linux-archive/vortiq-linux-x86_64.tar.gz)
set(linuxArchiveSession ${CMAKE_BINARY_DIR}/linux-archive)
add_test(NAME linux_archive_system_start
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/linux_archive/test-system start ${linuxArchiveSession} ${linuxArchive})
add_test(NAME linux_archive_system_stop
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/linux_archive/test-system stop ${linuxArchiveSession})
# The first run installs Mesa and Xvfb in the system.
set_tests_properties(linux_archive_system_start PROPERTIES FIXTURES_SETUP debian11 TIMEOUT 600)
set_tests_properties(linux_archive_system_stop PROPERTIES FIXTURES_CLEANUP debian11)

add_executable(linux_archive_test linux_archive_test.cpp windows/screen.cpp support/child_program.cpp
               support/heard_music.cpp support/music_level.cpp support/private_x_server.cpp support/x_screen.cpp)
target_link_libraries(linux_archive_test PRIVATE GTest::gtest GTest::gtest_main X11 Xtst PkgConfig::DevIL
                      SndFile::sndfile)
target_compile_definitions(linux_archive_test PRIVATE VORTIQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VORTIQ_BINARY_DIR="${CMAKE_BINARY_DIR}" LINUX_ARCHIVE="${linuxArchive}"
  LINUX_ARCHIVE_SESSION="${linuxArchiveSession}")
add_dependencies(linux_archive_test vortiq-capture)
# The Debian 11 system's one display is shared: one case at a time.
gtest_discover_tests(linux_archive_test
  DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS e2e FIXTURES_REQUIRED debian11 RESOURCE_LOCK debian11_display TIMEOUT 300)
