# Read by cpack for each package it makes of the Windows build: the installer's file name, the four
# numbers of its version resource (from the version, so that `cpack -D CPACK_PACKAGE_VERSION=...`
# makes a consistent one), and the signing of the installer and its uninstaller.
if(CPACK_GENERATOR STREQUAL "NSIS")
  string(APPEND CPACK_PACKAGE_FILE_NAME "-setup")
  if(NOT CPACK_PACKAGE_VERSION MATCHES "^([0-9]+)(\\.([0-9]+))?(\\.([0-9]+))?(\\.([0-9]+))?$")
    message(FATAL_ERROR "The installer's version must be one to four numbers, not \"${CPACK_PACKAGE_VERSION}\"")
  endif()
  set(CPACK_QZ_VERSION_NUMBERS "${CMAKE_MATCH_1}")
  foreach(part 3 5 7)
    if("${CMAKE_MATCH_${part}}" STREQUAL "")
      string(APPEND CPACK_QZ_VERSION_NUMBERS ".0")
    else()
      string(APPEND CPACK_QZ_VERSION_NUMBERS ".${CMAKE_MATCH_${part}}")
    endif()
  endforeach()

  # makensis runs the command on the file it has just written, and stops on a failure.
  set(CPACK_QZ_NSIS_SIGNING "")
  if(CPACK_QZ_SIGN_PKCS12)
    set(qz_sign "\"/bin/sh\" \"${CPACK_QZ_SIGN_SCRIPT}\" \"${CPACK_QZ_SIGN_PKCS12}\" \"${CPACK_QZ_SIGN_PASSWORD_FILE}\" \"${CPACK_QZ_SIGN_TIMESTAMP_URL}\" \"%1\"")
    set(CPACK_QZ_NSIS_SIGNING "  !uninstfinalize '${qz_sign}' = 0\n  !finalize '${qz_sign}' = 0")
  endif()
endif()
