# Run as a script (cmake -P) by the linux_archive target: lays out the Linux archive's folder,
# vortiq-VERSION-linux-x86_64, and packs it into ARCHIVE. Given: LAUNCHER (the vortiq command),
# PROGRAM, PREVIEW, LIBRARIES (the shared libraries, under their sonames), SHOW (the Linux build's
# show/), LICENSES, README (the template), VERSION, STAGE (a scratch folder) and ARCHIVE.
set(folderName vortiq-${VERSION}-linux-x86_64)
set(folder ${STAGE}/${folderName})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${folder}/lib ${folder}/licenses)
file(COPY ${LAUNCHER} ${PREVIEW} DESTINATION ${folder})
file(COPY ${PROGRAM} DESTINATION ${folder}/lib)
foreach(library IN LISTS LIBRARIES)
  # Under the name the programs ask for, not as a link to a versioned file.
  execute_process(COMMAND objdump -p ${library} OUTPUT_VARIABLE headers)
  string(REGEX MATCH "SONAME +([^\n]+)" soname "${headers}")
  configure_file(${library} ${folder}/lib/${CMAKE_MATCH_1} COPYONLY)
endforeach()
# The shipped binaries carry no symbols, which they do not need to run.
file(GLOB binaries ${folder}/vortiq-preview ${folder}/lib/*)
execute_process(COMMAND strip --strip-unneeded ${binaries} RESULT_VARIABLE stripped)
if(NOT stripped EQUAL 0)
  message(FATAL_ERROR "Stripping ${binaries} failed")
endif()
file(COPY ${SHOW}/scene.fbx ${SHOW}/textures ${SHOW}/vortiq.ogg DESTINATION ${folder})
file(COPY ${LICENSES} DESTINATION ${folder}/licenses)
set(PROJECT_VERSION ${VERSION})
configure_file(${README} ${folder}/README @ONLY)

# The archive holds the one folder, in a fixed order with fixed times.
file(GLOB_RECURSE entries RELATIVE ${STAGE} ${STAGE}/*)
list(SORT entries)
file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${ARCHIVE} --format=gnutar --mtime=2026-01-01 -- ${entries}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "Packing ${ARCHIVE} failed")
endif()
