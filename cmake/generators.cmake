# The generators of the embedded picture, song and icon, built for the machine that runs the
# build, and the commands that run them, writing into qz_generated_dir. Included by resources/ in
# a native build, and by the host build that a cross-build starts (cmake/host-generators/).
get_filename_component(qz_resources_dir ${CMAKE_CURRENT_LIST_DIR}/../resources ABSOLUTE)

add_subdirectory(${qz_resources_dir}/picture ${CMAKE_CURRENT_BINARY_DIR}/picture)
find_package(PNG REQUIRED)
add_executable(qz-gen-icon ${qz_resources_dir}/icon/generate_icon.cpp)
target_link_libraries(qz-gen-icon PRIVATE PNG::PNG)
add_subdirectory(${qz_resources_dir}/song ${CMAKE_CURRENT_BINARY_DIR}/song)

add_custom_command(OUTPUT ${qz_generated_dir}/background.bmp
  COMMAND qz-gen-picture ${qz_generated_dir}/background.bmp
  DEPENDS qz-gen-picture
  COMMENT "Painting the background picture")
add_custom_command(OUTPUT ${qz_generated_dir}/song.raw
  COMMAND qz-gen-song ${qz_generated_dir}/song.raw
  DEPENDS qz-gen-song
  COMMENT "Rendering the song")
add_custom_command(OUTPUT ${qz_generated_dir}/icon.ico ${qz_generated_dir}/icon.png
  COMMAND qz-gen-icon ${qz_generated_dir}/icon.ico ${qz_generated_dir}/icon.png
  DEPENDS qz-gen-icon
  COMMENT "Drawing the icon")
# The larger icons desktops and software centres draw (icon-N.png), each drawn at its own size.
set(QZ_LARGER_ICON_SIZES 48 64 128 256)
set(qz_larger_icons "")
foreach(size IN LISTS QZ_LARGER_ICON_SIZES)
  add_custom_command(OUTPUT ${qz_generated_dir}/icon-${size}.png
    COMMAND qz-gen-icon --size ${size} ${qz_generated_dir}/icon-${size}.png
    DEPENDS qz-gen-icon
    COMMENT "Drawing the icon at ${size} px")
  list(APPEND qz_larger_icons icon-${size}.png)
endforeach()
set(qz_generator_outputs background.bmp song.raw icon.ico icon.png ${qz_larger_icons})
list(TRANSFORM qz_generator_outputs PREPEND ${qz_generated_dir}/)
