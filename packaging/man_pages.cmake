# The man pages, made into roff at build time from their scdoc sources, dated by the newest
# release (qz_build_date_epoch), and gzipped as Debian wants them. That the recorder's names every
# option its --help lists is held by tests/install/run.sh.
find_program(QZ_SCDOC scdoc)
if(NOT QZ_SCDOC)
  message(FATAL_ERROR "The man pages need scdoc (apt install scdoc); "
    "or configure with -DQZ_PACKAGE_DOCS=OFF for packages without them")
endif()
set(qz_dated ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${qz_build_date_epoch} LC_ALL=C.UTF-8)

# qz_man_page(NAME SECTION): NAME.SECTION.gz from NAME.SECTION.scd.in.
function(qz_man_page name section)
  set(page ${name}.${section})
  configure_file(${page}.scd.in ${page}.scd @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${qz_dated} sh -c "\"$0\" < ${page}.scd > ${page}" ${QZ_SCDOC}
    COMMAND gzip -9nf ${page}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${page}.scd
    COMMENT "Writing the man page ${name}(${section})"
    VERBATIM)
endfunction()
qz_man_page(quorvanelt 6)
qz_man_page(quorvanelt-capture 1)

add_custom_target(qz_man_pages ALL DEPENDS quorvanelt.6.gz quorvanelt-capture.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorvanelt.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT show)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorvanelt-capture.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT capture)
