# Artwork taken from Debian packages at configure time and compiled in next
# to our own images:
#   :/assets/images/flags/<iso code>.svg   country flags (iso-flags-svg, public domain)
#   :/assets/fonts/MaterialIcons-Regular.ttf   the icon font (Apache-2.0), always
#                                              used: the package's system copy may
#                                              be the WOFF2 one, costly to decode
set(KORV_SYSTEM_ASSETS ${CMAKE_BINARY_DIR}/system_assets)
set(KORV_SYSTEM_RESOURCES)

set(KORV_FLAG_SOURCE /usr/share/iso-flags-svg/country-4x3)
if(EXISTS ${KORV_FLAG_SOURCE})
  file(GLOB KORV_FLAG_FILES ${KORV_FLAG_SOURCE}/[a-z][a-z].svg)
  foreach(flag ${KORV_FLAG_FILES})
    get_filename_component(name ${flag} NAME)
    configure_file(${flag} ${KORV_SYSTEM_ASSETS}/assets/images/flags/${name} COPYONLY)
    list(APPEND KORV_SYSTEM_RESOURCES ${KORV_SYSTEM_ASSETS}/assets/images/flags/${name})
  endforeach()
else()
  message(WARNING "iso-flags-svg is not installed: the build has no country flags")
endif()

set(KORV_ICON_FONT /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
if(EXISTS ${KORV_ICON_FONT})
  configure_file(${KORV_ICON_FONT} ${KORV_SYSTEM_ASSETS}/assets/fonts/MaterialIcons-Regular.ttf COPYONLY)
  list(APPEND KORV_SYSTEM_RESOURCES ${KORV_SYSTEM_ASSETS}/assets/fonts/MaterialIcons-Regular.ttf)
else()
  message(WARNING "fonts-material-design-icons-iconfont is not installed: icons need the system font")
endif()

if(KORV_SYSTEM_RESOURCES)
  qt_add_resources(korvinet_lib korvinet_system_assets PREFIX / BASE ${KORV_SYSTEM_ASSETS}
    FILES ${KORV_SYSTEM_RESOURCES})
endif()

# The brand's text face (fonts-urw-base35) is not compiled in: its licence
# (AGPL, with an exception for embedding in documents only) would reach the
# program. The program reads the files found here and registers them itself,
# away from the UI thread.
set(KORV_BRAND_FONT_FILES)
foreach(face Book Demi)
  set(file /usr/share/fonts/opentype/urw-base35/URWGothic-${face}.otf)
  if(EXISTS ${file})
    list(APPEND KORV_BRAND_FONT_FILES ${file})
  endif()
endforeach()
if(KORV_BRAND_FONT_FILES)
  list(JOIN KORV_BRAND_FONT_FILES "|" KORV_BRAND_FONT_LIST)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/shell/theme/app_fonts.cpp PROPERTIES COMPILE_DEFINITIONS "KORV_BRAND_FONT_FILES=\"${KORV_BRAND_FONT_LIST}\"")
else()
  message(WARNING "fonts-urw-base35 is not installed: text falls back to the system's sans face")
endif()
