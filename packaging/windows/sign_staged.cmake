# Run by cpack once the Windows build is installed into its staging folder, and stripped: signs
# the executable there, so that the .zip and the installer carry it signed.
file(GLOB qz_programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
if(NOT qz_programs)
  message(FATAL_ERROR "No executable to sign in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS qz_programs)
  execute_process(COMMAND /bin/sh ${CPACK_QZ_SIGN_SCRIPT} ${CPACK_QZ_SIGN_PKCS12} "${CPACK_QZ_SIGN_PASSWORD_FILE}"
      "${CPACK_QZ_SIGN_TIMESTAMP_URL}" ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
