# The Windows program and the real Win32 under Wine, on a display and in a Wine prefix of their own
# made once per run (tests/windows/wine-session). The Windows side of the probes and the launcher is
# cross-built here with MinGW; the program itself comes from the zip scripts/build-windows makes.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

set(windowsTests ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(wineSession ${CMAKE_BINARY_DIR}/wine)
set(windowsZip ${CMAKE_SOURCE_DIR}/build-windows/vortiq-windows-x86_64.zip)

# The message-flow probe, natively on our layer.
add_executable(message_flow_probe ${windowsTests}/message_flow_probe.cpp ${windowsTests}/probe_actions_linux.cpp
                                  ${CMAKE_SOURCE_DIR}/window/gl_window.cpp ${CMAKE_SOURCE_DIR}/platform/linux/main.cpp)
target_link_libraries(message_flow_probe PRIVATE vortiq_platform OpenGL::GLU)

# The Windows programs of the tests, which need only the system's own DLLs.
find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
set(windowsPrograms "")
function(windows_test_program name)
  set(exe ${CMAKE_CURRENT_BINARY_DIR}/windows/${name}.exe)
  add_custom_command(OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/windows
    COMMAND ${MINGW_CXX} -std=c++17 -O2 -Wall -Wextra -I${CMAKE_SOURCE_DIR} -mwindows -static -o ${exe} ${ARGN}
            -lglu32 -lopengl32 -lgdi32 -luser32
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/window/gl_window.h
    COMMENT "Cross-building ${name}.exe"
    VERBATIM)
  set(windowsPrograms ${windowsPrograms} ${exe} PARENT_SCOPE)
endfunction()
if(MINGW_CXX)
  windows_test_program(message_flow_probe ${windowsTests}/message_flow_probe.cpp
                       ${windowsTests}/probe_actions_windows.cpp ${CMAKE_SOURCE_DIR}/window/gl_window.cpp)
  windows_test_program(wine_launcher ${windowsTests}/wine_launcher.cpp)
  add_custom_target(windows_test_programs ALL DEPENDS ${windowsPrograms})
endif()

add_test(NAME wine_session_start COMMAND ${windowsTests}/wine-session start ${wineSession})
add_test(NAME wine_session_stop COMMAND ${windowsTests}/wine-session stop ${wineSession})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)

# Every test here shares the one virtual desktop, so they run one at a time; a RUN_SERIAL one runs
# with no other test beside it.
function(windows_test name)
  cmake_parse_arguments(T "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${windowsTests}/wine_session.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/child_program.cpp)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  target_compile_definitions(${name} PRIVATE VORTIQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VORTIQ_BINARY_DIR="${CMAKE_BINARY_DIR}" WINE_SESSION_DIR="${wineSession}" WINDOWS_ZIP="${windowsZip}"
    WINDOWS_TEST_PROGRAMS="${CMAKE_CURRENT_BINARY_DIR}/windows")
  set(properties LABELS windows FIXTURES_REQUIRED wine RESOURCE_LOCK wine_desktop TIMEOUT ${T_TIMEOUT})
  if(T_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
endfunction()

windows_test(message_flow_test SOURCES ${windowsTests}/message_flow_test.cpp TIMEOUT 120)
add_dependencies(message_flow_test message_flow_probe)

# The Windows program from the zip; scripts/build-windows makes it (./test does before the tests).
windows_test(wine_program_test
  SOURCES ${windowsTests}/wine_program_test.cpp ${windowsTests}/launcher_run.cpp ${windowsTests}/screen.cpp
          ${windowsTests}/windows_program.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/x_screen.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/heard_music.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/music_level.cpp
  LIBS X11 Xtst PkgConfig::DevIL SndFile::sndfile
  TIMEOUT 400)
add_dependencies(wine_program_test vortiq-capture vortiq-stress-scene)

windows_test(wine_bad_input_test
  SOURCES ${windowsTests}/wine_bad_input_test.cpp ${windowsTests}/launcher_run.cpp ${windowsTests}/windows_program.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/bad_input_cases.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bad_input_run.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/test_images.cpp
  LIBS vortiq_scene_writer vortiq_fbx_binary PkgConfig::SNDFILE
  TIMEOUT 900)
add_dependencies(wine_bad_input_test vortiq)

# The 32-bit program from its zip (build-windows-x86) under Wine's 32-bit side, in the same session:
# the same tests, given its zip, for the whole show, the folder names (each show ended by Escape),
# the stress scene and the bad-input table.
set(windowsZipX86 ${CMAKE_SOURCE_DIR}/build-windows-x86/vortiq-windows-x86.zip)
function(windows_x86_tests name filter timeout)
  gtest_discover_tests(${name}
    TEST_PREFIX x86.
    TEST_FILTER ${filter}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS windows FIXTURES_REQUIRED wine RESOURCE_LOCK wine_desktop TIMEOUT ${timeout}
               ENVIRONMENT VORTIQ_WINDOWS_ZIP=${windowsZipX86})
endfunction()
windows_x86_tests(wine_program_test "*PlaysTheWholeShow*:*PlaysFromAnyFolder*:*StressScene*" 400)
windows_x86_tests(wine_bad_input_test "*" 900)

# vortiq-preview.exe from the zip: the keys and the reloads, held to the Linux capture tool's frames.
windows_test(wine_preview_test
  SOURCES ${windowsTests}/wine_preview_test.cpp ${windowsTests}/windows_program.cpp ${windowsTests}/screen.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/preview_files.cpp ${CMAKE_CURRENT_SOURCE_DIR}/preview_support.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/preview_stress_show.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/box_show.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/private_x_server.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/test_images.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/x_screen.cpp
  LIBS vortiq_scene_writer X11 Xtst PkgConfig::DevIL PkgConfig::SNDFILE
  TIMEOUT 900)
add_dependencies(wine_preview_test vortiq-capture vortiq-stress-scene)
