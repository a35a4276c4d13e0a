# The show's generated scene: imported, its textures resolved, and drawn through the scene layer.
vortiq_test(show_test SOURCES show_test.cpp support/gl_test_context.cpp support/working_directory.cpp
            LIBS vortiq_scene)
target_compile_definitions(show_test PRIVATE SHOW_GENERATOR="$<TARGET_FILE:vortiq-show>")
add_dependencies(show_test vortiq-show)
