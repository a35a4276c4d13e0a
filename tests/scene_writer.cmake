vortiq_test(scene_writer_test SOURCES scene_writer_test.cpp LIBS vortiq_scene_writer assimp::assimp)
