# The fuzz harnesses' entry points as plain tests: each is fed its generated seeds and every crash
# file kept under fuzz/crashes/<harness>. The fuzzing itself is scripts/fuzz.
set(fuzz_dir ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
set(fuzz_common
  ${fuzz_dir}/replay_test.cpp
  ${fuzz_dir}/harness_support.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/gl_test_context.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_images.cpp)
foreach(harness scene texture paths music)
  vortiq_test(fuzz_replay_${harness}_test SOURCES ${fuzz_dir}/${harness}_fuzz.cpp ${fuzz_common}
              LIBS vortiq_scene vortiq_platform vortiq_scene_writer vortiq_fbx_binary PkgConfig::SNDFILE)
  # One test suite name per harness, so the tests' names tell them apart: SceneFuzzReplay, ...
  string(SUBSTRING ${harness} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${harness} 1 -1 rest)
  target_compile_definitions(fuzz_replay_${harness}_test PRIVATE FUZZ_HARNESS="${harness}"
                                                                 FUZZ_SUITE=${first}${rest}FuzzReplay)
endforeach()
