# Signing of the Windows executable and installer, where the publisher has a certificate. The
# settings name files; none holds a secret, so the cache may keep them. The password is read at
# signing time (sign.sh): from QZ_SIGN_PASSWORD_FILE, or from QZ_SIGN_PASSWORD in cpack's
# environment. As a cache setting it would be written in clear into CMakeCache.txt, so it is
# refused there, and taken out before the cache is saved.
set(QZ_SIGN_PKCS12 "" CACHE FILEPATH
  "A PKCS#12 file (.pfx, .p12) whose certificate and key sign the Windows executable and installer; empty: nothing is signed")
set(QZ_SIGN_PASSWORD_FILE "" CACHE FILEPATH
  "A file whose first line is the PKCS#12 file's password, read only while signing; empty: QZ_SIGN_PASSWORD in cpack's environment, or no password")
set(QZ_SIGN_TIMESTAMP_URL "" CACHE STRING
  "An RFC 3161 timestamp server that countersigns each signature (signing then needs the network); empty: no timestamp")

if(DEFINED CACHE{QZ_SIGN_PASSWORD} OR DEFINED QZ_SIGN_PASSWORD)
  unset(QZ_SIGN_PASSWORD CACHE)
  unset(QZ_SIGN_PASSWORD)
  message(FATAL_ERROR "QZ_SIGN_PASSWORD is not kept as a setting, as CMakeCache.txt would hold it in clear "
    "(it has been left out of the cache): give QZ_SIGN_PASSWORD_FILE, or set QZ_SIGN_PASSWORD in the environment of cpack")
endif()

set(CPACK_QZ_SIGN_PKCS12 "")
if(QZ_SIGN_PKCS12 STREQUAL "")
  if(NOT QZ_SIGN_PASSWORD_FILE STREQUAL "" OR NOT QZ_SIGN_TIMESTAMP_URL STREQUAL "")
    message(FATAL_ERROR "QZ_SIGN_PASSWORD_FILE and QZ_SIGN_TIMESTAMP_URL need QZ_SIGN_PKCS12, the certificate to sign with")
  endif()
  message(STATUS "Windows executable and installer: not signed (QZ_SIGN_PKCS12 names no certificate)")
  return()
endif()

# makensis hands the signing command to the shell inside double quotes: these would end them.
foreach(setting QZ_SIGN_PKCS12 QZ_SIGN_PASSWORD_FILE QZ_SIGN_TIMESTAMP_URL)
  if(${setting} MATCHES "[\"'`$\\\n%]")
    message(FATAL_ERROR "${setting} must not hold any of \" ' ` $ \\ % or a line break: \"${${setting}}\"")
  endif()
endforeach()
foreach(setting QZ_SIGN_PKCS12 QZ_SIGN_PASSWORD_FILE)
  if(NOT ${setting} STREQUAL "" AND NOT (IS_ABSOLUTE "${${setting}}" AND EXISTS "${${setting}}"))
    message(FATAL_ERROR "${setting}: no such file: \"${${setting}}\" (give an absolute path)")
  endif()
endforeach()
find_program(QZ_OSSLSIGNCODE osslsigncode)
if(NOT QZ_OSSLSIGNCODE)
  message(FATAL_ERROR "Signing needs osslsigncode (Debian's osslsigncode package)")
endif()

set(CPACK_QZ_SIGN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/sign.sh)
# The script's own path goes into the same command: a checkout's folder is held to the same rule.
if(CPACK_QZ_SIGN_SCRIPT MATCHES "[\"'`$\\\n%]")
  message(FATAL_ERROR "Signing cannot run from a source folder whose path holds any of \" ' ` $ \\ % or a line break: \"${CMAKE_CURRENT_LIST_DIR}\"")
endif()
set(CPACK_QZ_SIGN_PKCS12 ${QZ_SIGN_PKCS12})
set(CPACK_QZ_SIGN_PASSWORD_FILE ${QZ_SIGN_PASSWORD_FILE})
set(CPACK_QZ_SIGN_TIMESTAMP_URL ${QZ_SIGN_TIMESTAMP_URL})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sign_staged.cmake)
message(STATUS "Windows executable and installer: signed with ${QZ_SIGN_PKCS12}")
