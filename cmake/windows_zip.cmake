# Run as a script (cmake -P) by the windows_zip target: lays out the Windows program's folder
# and packs it into ZIP. Given: PROGRAMS (the show's exe and the preview's), LIBRARIES (the DLLs), SHOW (the Linux build's show/),
# LICENSES (the bundled libraries' licences), README (the template), SUPPORTED_WINDOWS (what
# README.txt says the program runs on), VERSION, STRIP (MinGW's
# strip), STAGE (a scratch folder) and ZIP (the archive to write).
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/licenses)
file(COPY ${PROGRAMS} ${LIBRARIES} DESTINATION ${STAGE})
# The shipped binaries carry no symbols, which they do not need to run.
file(GLOB binaries ${STAGE}/*.exe ${STAGE}/*.dll)
execute_process(COMMAND ${STRIP} --strip-unneeded ${binaries} RESULT_VARIABLE stripped)
if(NOT stripped EQUAL 0)
  message(FATAL_ERROR "Stripping ${binaries} failed")
endif()
file(COPY ${SHOW}/scene.fbx ${SHOW}/textures ${SHOW}/vortiq.ogg DESTINATION ${STAGE})
file(COPY ${LICENSES} DESTINATION ${STAGE}/licenses)

# Windows readers expect CRLF line ends.
set(PROJECT_VERSION ${VERSION})
configure_file(${README} ${STAGE}/README.txt @ONLY NEWLINE_STYLE CRLF)

# The archive holds the folder's contents at its top, in a fixed order with fixed times.
file(GLOB_RECURSE entries RELATIVE ${STAGE} ${STAGE}/*)
list(SORT entries)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip --mtime=2026-01-01 -- ${entries}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "Packing ${ZIP} failed")
endif()
