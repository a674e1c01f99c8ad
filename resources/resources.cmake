# The resource table compiled into the installer: one "type|id|file" entry each.
# The download manifest ("xml" 501 and 502) is the product build's own: it is
# taken from MSS_MANIFEST_FILE when that names a file.
set(MSS_RESOURCES
  "txt|503|${CMAKE_CURRENT_LIST_DIR}/version.txt"
  "txt|504|${CMAKE_CURRENT_LIST_DIR}/version.txt"
)
if(MSS_MANIFEST_FILE)
  list(APPEND MSS_RESOURCES
    "xml|501|${MSS_MANIFEST_FILE}"
    "xml|502|${MSS_MANIFEST_FILE}")
endif()

# Skin pictures ("bmp", by number) and the window icon, rendered from
# resources/skin/*.svg at build time. Each picture is flattened onto the colour
# it sits on in the window, which is also the key colour where one is skipped.
include(${PROJECT_SOURCE_DIR}/cmake/SkinArt.cmake)
set(_mark SHARED mark.svg)
set(_white BACKGROUND "#FFFFFF")
# Product icon pictures of the progress pages.
mss_skin_picture(bmp 132 132-icon.svg            311 311 ${_white} ${_mark})
mss_skin_picture(bmp 182 182-icon-faded.svg      311 311 ${_white} ${_mark})
mss_skin_picture(bmp 183 183-icon-ring.svg       311 311 ${_white} ${_mark})
mss_skin_picture(bmp 184 184-icon-track.svg      311 311 ${_white} ${_mark})
mss_skin_picture(bmp 190 190-icon-glow.svg       311 311 ${_white} ${_mark})
mss_skin_picture(bmp 133 133-mascot.svg          255 255 BACKGROUND "#42237E")
mss_skin_picture(bmp 185 185-finish-background.svg 622 405 BACKGROUND "#1C1E36" ${_mark})
# Title images; the 32-bit product profile names the same pictures 138 and 139.
mss_skin_picture(bmp 187 187-title.svg      197 44 ${_white} ${_mark})
mss_skin_picture(bmp 138 187-title.svg      197 44 ${_white} ${_mark})
mss_skin_picture(bmp 188 188-title-dark.svg 197 44 BACKGROUND "#1C1E36" ${_mark})
mss_skin_picture(bmp 139 188-title-dark.svg 197 44 BACKGROUND "#1C1E36" ${_mark})
# Window glyphs of the light pages and the finish page.
mss_skin_picture(bmp 140 140-close.svg                 17 21 ${_white})
mss_skin_picture(bmp 142 142-close-pressed.svg         17 21 BACKGROUND "#C4262F")
mss_skin_picture(bmp 143 143-close-hover.svg           17 21 BACKGROUND "#E8474F")
mss_skin_picture(bmp 144 144-minimize.svg              17 21 ${_white})
mss_skin_picture(bmp 146 146-minimize-pressed.svg      17 21 BACKGROUND "#DADDE6")
mss_skin_picture(bmp 147 147-minimize-hover.svg        17 21 BACKGROUND "#EDEFF4")
mss_skin_picture(bmp 148 148-close-dark.svg            17 21 BACKGROUND "#1C1E36")
mss_skin_picture(bmp 149 149-minimize-dark.svg         17 21 BACKGROUND "#1C1E36")
mss_skin_picture(bmp 150 150-minimize-dark-pressed.svg 17 21 BACKGROUND "#2F3254")
mss_skin_picture(bmp 151 151-minimize-dark-hover.svg   17 21 BACKGROUND "#3D416A")
# Options panel: check boxes, the toggle's arrows, the browse button.
mss_skin_picture(bmp 157 157-check-empty.svg          14 14 BACKGROUND "#FCFEFF")
mss_skin_picture(bmp 158 158-check-empty-hover.svg    14 14 BACKGROUND "#FCFEFF")
mss_skin_picture(bmp 159 159-check-ticked.svg         14 14 BACKGROUND "#FCFEFF")
mss_skin_picture(bmp 160 160-check-ticked-hover.svg   14 14 BACKGROUND "#FCFEFF")
mss_skin_picture(bmp 165 165-arrow-down.svg           13 7 BACKGROUND "#F7FBFD")
mss_skin_picture(bmp 166 166-arrow-down-hover.svg     13 7 BACKGROUND "#F7FBFD")
mss_skin_picture(bmp 167 167-arrow-up.svg             13 7 BACKGROUND "#F7FBFD")
mss_skin_picture(bmp 168 168-arrow-up-hover.svg       13 7 BACKGROUND "#F7FBFD")
mss_skin_picture(bmp 169 169-folder-pressed.svg       26 26 BACKGROUND "#FCFEFF")
mss_skin_picture(bmp 170 170-folder-hover.svg         26 26 BACKGROUND "#FCFEFF")
mss_skin_picture(bmp 171 171-folder.svg               26 26 BACKGROUND "#FCFEFF")
# Message box: button faces, warning icon, close glyphs on the title band.
mss_skin_picture(bmp 174 174-button-hover.svg         100 32 BACKGROUND "#F7FBFD")
mss_skin_picture(bmp 176 176-button.svg               100 32 BACKGROUND "#F7FBFD")
mss_skin_picture(bmp 177 177-button-pressed.svg       100 32 BACKGROUND "#F7FBFD")
mss_skin_picture(bmp 175 175-warning.svg              30 30 ${_white})
mss_skin_picture(bmp 178 178-box-close-hover.svg      17 21 BACKGROUND "#6461CF")
mss_skin_picture(bmp 179 179-box-close.svg            17 21 BACKGROUND "#4A47B5")
mss_skin_picture(bmp 180 180-box-close-pressed.svg    17 21 BACKGROUND "#37349A")
# The window icon is the mark itself, with its transparent corners.
mss_skin_picture(icon 107 mark.svg 256 256)
# The product's icon for the desktop's icon theme ("appicon", numbered by its
# size in pixels; 0 is the SVG itself), installed when the package brings none.
foreach(size 16 24 32 48 64 128 256)
  mss_skin_picture(appicon ${size} mark.svg ${size} ${size})
endforeach()
list(APPEND MSS_RESOURCES "appicon|0|${CMAKE_CURRENT_LIST_DIR}/skin/mark.svg")
mss_skin_art_target()
list(APPEND MSS_RESOURCES ${MSS_SKIN_ENTRIES})
