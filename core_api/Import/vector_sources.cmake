# Vector import: data providers, FDO import configuration, feature and contour import.
list(APPEND YMR_COREAPI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/IDataProvider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IDataProvider.h)
list(APPEND YMR_COREAPI_LIBS YMR_Tin)
