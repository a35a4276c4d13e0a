# The release in dist/ (scripts/release): checksums, names and the Windows program's version.
vortiq_test(release_test SOURCES release_test.cpp LABELS e2e)
target_compile_definitions(release_test PRIVATE VORTIQ_VERSION="${PROJECT_VERSION}")
