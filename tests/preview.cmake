# vortiq-preview on X servers of its tests' own, held to the capture tool's frames.
vortiq_test(preview_test
  SOURCES preview_test.cpp preview_support.cpp support/child_program.cpp support/private_x_server.cpp
          support/x_screen.cpp windows/screen.cpp
  LIBS X11 Xtst PkgConfig::DevIL PkgConfig::SNDFILE
  LABELS e2e
  # Two capture runs render the show's first 92 s frame by frame: minutes on a busy machine.
  TIMEOUT 900)
target_compile_definitions(preview_test PRIVATE VORTIQ_VERSION="${PROJECT_VERSION}")
add_dependencies(preview_test vortiq-preview vortiq-capture show_scene show_music)

vortiq_test(preview_reload_test
  SOURCES preview_reload_test.cpp preview_files.cpp preview_support.cpp bad_input_cases.cpp support/box_show.cpp
          support/child_program.cpp support/private_x_server.cpp support/test_images.cpp support/x_screen.cpp
          windows/screen.cpp
  LIBS vortiq_scene_writer vortiq_fbx_binary X11 Xtst PkgConfig::DevIL PkgConfig::SNDFILE
  LABELS e2e)
add_dependencies(preview_reload_test vortiq-preview show_music)

vortiq_test(preview_clock_test SOURCES preview_clock_test.cpp ${CMAKE_SOURCE_DIR}/preview/preview_clock.cpp)

# The timeline by mouse: clicks, a drag with the music, the wheel, and the music's loudness drawn.
vortiq_test(preview_timeline_test
  SOURCES preview_timeline_test.cpp preview_files.cpp preview_support.cpp support/box_show.cpp
          support/child_program.cpp support/private_x_server.cpp support/test_images.cpp support/x_screen.cpp
          windows/screen.cpp
  LIBS vortiq_scene_writer X11 Xtst PkgConfig::DevIL PkgConfig::SNDFILE
  LABELS e2e
  TIMEOUT 600)
target_compile_definitions(preview_timeline_test PRIVATE VORTIQ_VERSION="${PROJECT_VERSION}")
add_dependencies(preview_timeline_test vortiq-preview vortiq-capture show_scene show_music)

vortiq_test(preview_background_reload_test
  SOURCES preview_background_reload_test.cpp preview_files.cpp preview_stress_show.cpp preview_support.cpp
          support/box_show.cpp support/child_program.cpp support/private_x_server.cpp support/test_images.cpp
          support/x_screen.cpp windows/screen.cpp
  LIBS vortiq_scene_writer X11 Xtst PkgConfig::DevIL PkgConfig::SNDFILE
  LABELS e2e
  # The capture tool's stills of the stress scene, and three loads of it in the preview.
  TIMEOUT 900)
add_dependencies(preview_background_reload_test vortiq-preview vortiq-capture vortiq-stress-scene show_music)

# In the sanitizer pass too, among the hostile cases: the thread left inside the importer.
vortiq_test(preview_quit_test
  SOURCES preview_quit_test.cpp preview_files.cpp preview_stress_show.cpp preview_support.cpp support/box_show.cpp
          support/child_program.cpp support/private_x_server.cpp support/test_images.cpp support/x_screen.cpp
          windows/screen.cpp
  LIBS vortiq_scene_writer X11 Xtst PkgConfig::DevIL PkgConfig::SNDFILE
  LABELS hostile
  TIMEOUT 900)
add_dependencies(preview_quit_test vortiq-preview vortiq-stress-scene show_music)
