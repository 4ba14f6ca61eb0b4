# cmake -DCHANGELOG=FILE -DVERSION=V -P check_changelog.cmake
# The packages' changelog starts with the entry of the version being built,
# so a new project(VERSION) without its changelog entry fails here.
file(READ ${CHANGELOG} text)
string(REGEX MATCH "^[^\n]*" first "${text}")
if(NOT first MATCHES "^kv4870 \\(([^)]+)\\) [a-z-]+; urgency=[a-z]+$")
  message(FATAL_ERROR "${CHANGELOG}: first line is not a changelog entry: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: newest entry is ${CMAKE_MATCH_1}, the build is ${VERSION}: "
                      "add an entry for ${VERSION}")
endif()
message(STATUS "changelog starts with ${VERSION}")
