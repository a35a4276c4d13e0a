# The unit tests cross-built for Windows by scripts/build-windows (tests/windows_units), 64-bit and
# 32-bit, run under Wine in the run's shared session; one CTest test per program and architecture.
foreach(architecture x86_64 x86)
  set(windowsUnitTestFolder ${CMAKE_SOURCE_DIR}/build-windows/unit_tests)
  set(prefix windows_)
  if(architecture STREQUAL x86)
    set(windowsUnitTestFolder ${CMAKE_SOURCE_DIR}/build-windows-x86/unit_tests)
    set(prefix windows_x86_)
  endif()
  foreach(test scene_loading_test scene_texture_cache_test scene_material_test scene_node_renderer_test
               scene_camera_path_test bad_input_checks_test paths_windows_test audio_windows_test)
    add_test(NAME ${prefix}${test}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_units/run-under-wine ${CMAKE_BINARY_DIR}/wine
                     ${windowsUnitTestFolder}/${test}.exe)
    set_tests_properties(${prefix}${test} PROPERTIES
      LABELS windows
      FIXTURES_REQUIRED wine
      RESOURCE_LOCK wine_desktop
      TIMEOUT 300)
  endforeach()
endforeach()
