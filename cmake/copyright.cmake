# The copyright line of LICENSE ("Copyright (c) YEARS HOLDER"), read once for everything that
# names the holder: Debian's copyright file, the packages' vendor, the Windows version resource.
set(QZ_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${QZ_LICENSE_FILE} qz_copyright_line REGEX "^Copyright \\(c\\) ")
if(NOT qz_copyright_line MATCHES "^Copyright \\(c\\) ([0-9][0-9, -]*[0-9]) (.+)$")
  message(FATAL_ERROR "${QZ_LICENSE_FILE} has no line \"Copyright (c) YEARS HOLDER\"")
endif()
set(QZ_COPYRIGHT_YEARS ${CMAKE_MATCH_1})
set(QZ_COPYRIGHT_HOLDER ${CMAKE_MATCH_2})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QZ_LICENSE_FILE})
