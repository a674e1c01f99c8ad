# The skin pictures are drawn as SVG under resources/skin/ and rendered to PNG
# at build time, so only the sources live in the repository.
#
# mss_skin_picture(<type> <id> <svg> <width> <height> [BACKGROUND <colour>]
#                  [SHARED <svg>...] [OUT <variable>])
#   Renders resources/skin/<svg> at exactly <width> x <height> into
#   ${CMAKE_BINARY_DIR}/skin/<id>.png and appends "<type>|<id>|<png>" to
#   MSS_SKIN_ENTRIES in the caller's scope. With BACKGROUND the picture is
#   flattened onto that colour, so no transparency is left: the toolkit's pixel
#   buffers have none, and their key colours must come out exact. SHARED names
#   the SVG files the picture embeds (the product mark), so editing those
#   renders it again. A "bmp" picture is also rendered at twice the size into
#   <id>@2x.png as the entry "bmp2x|<id>|<png>": windows on a screen with a
#   scale factor of 2 compose their frames from those.
#
# mss_skin_art_target()
#   Adds the target mss_skin_art that renders every picture, and records it as a
#   generator of resource files: each resource table waits for it. Also adds
#   skin_preview (built only on request): a contact sheet of every picture and
#   page mock-ups in ${CMAKE_BINARY_DIR}/screenshots, made with ImageMagick.

find_program(MSS_RSVG_CONVERT rsvg-convert)
if(NOT MSS_RSVG_CONVERT)
  message(FATAL_ERROR
    "rsvg-convert was not found: it renders the skin pictures (resources/skin/*.svg) "
    "at build time. Install it with scripts/install-deps.sh (Debian package librsvg2-bin).")
endif()

set(MSS_SKIN_SOURCE_DIR ${PROJECT_SOURCE_DIR}/resources/skin)
set(MSS_SKIN_OUTPUT_DIR ${CMAKE_BINARY_DIR}/skin)
set(MSS_SKIN_ENTRIES "")
set(MSS_SKIN_OUTPUTS "")

function(mss_skin_picture type id svg width height)
  cmake_parse_arguments(ARG "" "BACKGROUND" "SHARED" ${ARGN})
  set(source ${MSS_SKIN_SOURCE_DIR}/${svg})
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "Skin picture ${id}: ${source} does not exist")
  endif()
  _mss_render_skin_png(${id} ${svg} ${width} ${height} "${ARG_BACKGROUND}" "${ARG_SHARED}")
  set(outputs ${MSS_SKIN_OUTPUTS} ${png})
  set(entries ${MSS_SKIN_ENTRIES} "${type}|${id}|${png}")
  if(type STREQUAL "bmp")
    math(EXPR width2 "${width} * 2")
    math(EXPR height2 "${height} * 2")
    _mss_render_skin_png(${id}@2x ${svg} ${width2} ${height2} "${ARG_BACKGROUND}" "${ARG_SHARED}")
    list(APPEND outputs ${png})
    list(APPEND entries "bmp2x|${id}|${png}")
  endif()
  set(MSS_SKIN_OUTPUTS ${outputs} PARENT_SCOPE)
  set(MSS_SKIN_ENTRIES ${entries} PARENT_SCOPE)
endfunction()

# Renders resources/skin/<svg> into ${MSS_SKIN_OUTPUT_DIR}/<name>.png at
# width × height; sets png in the caller's scope.
function(_mss_render_skin_png name svg width height background_colour shared_files)
  set(source ${MSS_SKIN_SOURCE_DIR}/${svg})
  set(png ${MSS_SKIN_OUTPUT_DIR}/${name}.png)
  set(shared "")
  foreach(file IN LISTS shared_files)
    list(APPEND shared ${MSS_SKIN_SOURCE_DIR}/${file})
  endforeach()
  set(background "")
  if(background_colour)
    set(background "--background-color=${background_colour}")
  endif()
  # Written next to the target and moved in place, so an interrupted render
  # never leaves a half-written picture that looks up to date.
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MSS_SKIN_OUTPUT_DIR}
    COMMAND ${MSS_RSVG_CONVERT} --width=${width} --height=${height} ${background}
            --format=png --output=${png}.tmp ${source}
    COMMAND ${CMAKE_COMMAND} -E rename ${png}.tmp ${png}
    DEPENDS ${source} ${shared}
    COMMENT "Rendering skin picture ${name} from ${svg}"
    VERBATIM)
  set(png ${png} PARENT_SCOPE)
endfunction()

function(mss_skin_art_target)
  add_custom_target(mss_skin_art ALL DEPENDS ${MSS_SKIN_OUTPUTS})
  set_property(GLOBAL APPEND PROPERTY MSS_RESOURCE_GENERATORS mss_skin_art)
  add_custom_target(skin_preview
    COMMAND ${MSS_SKIN_SOURCE_DIR}/preview.sh ${CMAKE_BINARY_DIR}
    DEPENDS mss_skin_art
    COMMENT "Writing the skin contact sheet and page mock-ups"
    VERBATIM)
endfunction()
