# Broken and hostile assets: the real program run on each one.
vortiq_test(bad_input_test
  SOURCES bad_input_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/bad_input_cases.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/bad_input_run.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/test_images.cpp
  LIBS vortiq_scene_writer vortiq_fbx_binary PkgConfig::SNDFILE
  LABELS hostile)
add_dependencies(bad_input_test vortiq)

# The checks made before the importer and the image library see a file, in-process.
vortiq_test(bad_input_checks_test
  SOURCES bad_input_checks_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/gl_test_context.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/test_images.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/support/working_directory.cpp
  LIBS vortiq_scene vortiq_scene_writer vortiq_fbx_binary)

# The scene file check against the importer: the files it reads pass, and what it cannot survive.
vortiq_test(bad_input_scene_agreement_test
  SOURCES bad_input_scene_agreement_test.cpp
  LIBS vortiq_scene vortiq_scene_writer vortiq_fbx_binary assimp::assimp)
