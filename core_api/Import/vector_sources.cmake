# Vector import: data providers, FDO import configuration, feature and contour import.
list(APPEND YMR_COREAPI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BaseFdoDataImporter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BaseFdoDataImporter.h
    ${CMAKE_CURRENT_LIST_DIR}/ContourDataImporter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ContourDataImporter.h
    ${CMAKE_CURRENT_LIST_DIR}/DataProviderRegistry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataProviderRegistry.h
    ${CMAKE_CURRENT_LIST_DIR}/FdoDataImportConfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FdoDataImportConfig.h
    ${CMAKE_CURRENT_LIST_DIR}/FdoDataImporter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FdoDataImporter.h
    ${CMAKE_CURRENT_LIST_DIR}/FdoDataProvider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FdoDataProvider.h
    ${CMAKE_CURRENT_LIST_DIR}/FdoToJsTranslator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FdoToJsTranslator.h
    ${CMAKE_CURRENT_LIST_DIR}/IDataProvider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IDataProvider.h
    ${CMAKE_CURRENT_LIST_DIR}/ScriptRowMapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptRowMapper.h)
list(APPEND YMR_COREAPI_LIBS YMR_Tin Qt5::Script)
