# The man pages, made into roff at build time: the show's from its scdoc source, the recorder's by
# help2man from its own --help, so that the page lists the options it has. Both are dated by the
# newest release (qz_build_date_epoch), and gzipped as Debian wants them.
find_program(QZ_SCDOC scdoc)
find_program(QZ_HELP2MAN help2man)
if(NOT QZ_SCDOC OR NOT QZ_HELP2MAN)
  message(FATAL_ERROR "The man pages need scdoc and help2man (apt install scdoc help2man); "
    "or configure with -DQZ_PACKAGE_DOCS=OFF for packages without them")
endif()
set(qz_dated ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${qz_build_date_epoch} LC_ALL=C.UTF-8)

configure_file(quorvanelt.6.scd.in quorvanelt.6.scd @ONLY)
add_custom_command(OUTPUT quorvanelt.6.gz
  COMMAND ${qz_dated} sh -c "\"$0\" < quorvanelt.6.scd > quorvanelt.6" ${QZ_SCDOC}
  COMMAND gzip -9nf quorvanelt.6
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/quorvanelt.6.scd
  COMMENT "Writing the man page quorvanelt(6)"
  VERBATIM)

add_custom_command(OUTPUT quorvanelt-capture.1.gz
  COMMAND ${qz_dated} ${QZ_HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
    "--name=records the show frame by frame to pictures, sound and video"
    --include=${CMAKE_CURRENT_SOURCE_DIR}/quorvanelt-capture.h2m
    --output=quorvanelt-capture.1 $<TARGET_FILE:quorvanelt-capture>
  COMMAND gzip -9nf quorvanelt-capture.1
  DEPENDS quorvanelt-capture ${CMAKE_CURRENT_SOURCE_DIR}/quorvanelt-capture.h2m
  COMMENT "Writing the man page quorvanelt-capture(1) from its --help"
  VERBATIM)

add_custom_target(qz_man_pages ALL DEPENDS quorvanelt.6.gz quorvanelt-capture.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorvanelt.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT show)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorvanelt-capture.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT capture)
