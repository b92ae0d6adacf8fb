# Thematic display: themes, classification, terrain shading, highlighting, sun and shadow.
list(APPEND YMR_COREAPI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ATheme.cpp ${CMAKE_CURRENT_LIST_DIR}/ATheme.h
    ${CMAKE_CURRENT_LIST_DIR}/ColorBlend.h
    ${CMAKE_CURRENT_LIST_DIR}/HighlightingManager.cpp ${CMAKE_CURRENT_LIST_DIR}/HighlightingManager.h
    ${CMAKE_CURRENT_LIST_DIR}/IHighlighting.h
    ${CMAKE_CURRENT_LIST_DIR}/ISunShadowSettingsCallback.h
    ${CMAKE_CURRENT_LIST_DIR}/JenksBreaks.cpp ${CMAKE_CURRENT_LIST_DIR}/JenksBreaks.h
    ${CMAKE_CURRENT_LIST_DIR}/SunShadow.cpp ${CMAKE_CURRENT_LIST_DIR}/SunShadow.h
    ${CMAKE_CURRENT_LIST_DIR}/TerrainShading.cpp ${CMAKE_CURRENT_LIST_DIR}/TerrainShading.h
    ${CMAKE_CURRENT_LIST_DIR}/ThemingCache.cpp ${CMAKE_CURRENT_LIST_DIR}/ThemingCache.h
    ${CMAKE_CURRENT_LIST_DIR}/ThemingConfig.cpp ${CMAKE_CURRENT_LIST_DIR}/ThemingConfig.h
    ${CMAKE_CURRENT_LIST_DIR}/ThemingFactory.cpp ${CMAKE_CURRENT_LIST_DIR}/ThemingFactory.h
    ${CMAKE_CURRENT_LIST_DIR}/ThemingItem.cpp ${CMAKE_CURRENT_LIST_DIR}/ThemingItem.h
    ${CMAKE_CURRENT_LIST_DIR}/Themings.cpp ${CMAKE_CURRENT_LIST_DIR}/Themings.h
    ${CMAKE_CURRENT_LIST_DIR}/ThemingTypes.h)
list(APPEND YMR_COREAPI_LIBS FdoBridge SolvexaServices YMR_Visualization)
