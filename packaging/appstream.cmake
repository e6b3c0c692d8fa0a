# The AppStream metadata of the show, installed as share/metainfo/ID.metainfo.xml, with the
# screenshot it names, which the recorder makes at build time. A software centre fetches the
# screenshot from QZ_SCREENSHOT_URL: whoever publishes the packages serves the shipped file there.
set(QZ_APPSTREAM_ID "invalid.localhost.quorvanelt" CACHE STRING
  "The AppStream component's id, a reverse domain name; kept for good once published")
set(QZ_SCREENSHOT_URL "https://localhost.invalid/quorvanelt/screenshot.png" CACHE STRING
  "Where the packaged screenshot (share/quorvanelt/screenshot.png) is served, for software centres")
if(NOT QZ_APPSTREAM_ID MATCHES "^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$")
  message(FATAL_ERROR "QZ_APPSTREAM_ID must be a reverse domain name such as org.example.quorvanelt, not \"${QZ_APPSTREAM_ID}\"")
endif()
set(qz_screenshot_seconds 3)
set(qz_screenshot_width 640)  # the window alone
set(qz_screenshot_height 400)

function(qz_xml_text text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

qz_xml_text("${QZ_COPYRIGHT_HOLDER}" qz_xml_holder)
string(REPLACE "\n" " " qz_one_line "${qz_show_description}")
qz_xml_text("${qz_one_line}" qz_xml_description)
set(qz_xml_releases "")
foreach(version IN LISTS QZ_RELEASES)
  # One item a change: "- " starts it, the lines indented under it go on with it.
  string(REPLACE "\n  " " " qz_items "${QZ_RELEASE_${version}_CHANGES}")
  string(REGEX REPLACE "^- " "" qz_items "${qz_items}")
  string(REPLACE "\n- " ";" qz_items "${qz_items}")
  string(APPEND qz_xml_releases
    "    <release version=\"${version}\" date=\"${QZ_RELEASE_${version}_DATE}\">\n"
    "      <description>\n        <ul>\n")
  foreach(item IN LISTS qz_items)
    qz_xml_text("${item}" item)
    string(APPEND qz_xml_releases "          <li>${item}</li>\n")
  endforeach()
  string(APPEND qz_xml_releases "        </ul>\n      </description>\n    </release>\n")
endforeach()
string(REGEX REPLACE "\n$" "" qz_xml_releases "${qz_xml_releases}")
qz_xml_text("${QZ_SCREENSHOT_URL}" QZ_SCREENSHOT_URL_XML)
configure_file(quorvanelt.metainfo.xml.in ${QZ_APPSTREAM_ID}.metainfo.xml @ONLY)

add_custom_command(OUTPUT screenshot.png
  COMMAND ${CMAKE_COMMAND} -DRECORDER=$<TARGET_FILE:quorvanelt-capture> -DSECONDS=${qz_screenshot_seconds}
    -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/screenshot.png -P ${CMAKE_CURRENT_SOURCE_DIR}/take_screenshot.cmake
  DEPENDS quorvanelt-capture ${CMAKE_CURRENT_SOURCE_DIR}/take_screenshot.cmake
  COMMENT "Recording the screenshot for the AppStream metadata"
  VERBATIM)
add_custom_target(qz_screenshot ALL DEPENDS screenshot.png)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QZ_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT show)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/screenshot.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvanelt COMPONENT show)
