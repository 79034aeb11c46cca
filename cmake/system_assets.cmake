# Artwork taken from Debian packages at configure time and compiled in next
# to our own images:
#   :/assets/images/flags/<iso code>.svg   country flags (iso-flags-svg, public domain)
#   :/assets/fonts/MaterialIcons-Regular.ttf   the icon font (Apache-2.0), for
#                                              machines without the package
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
