list(APPEND YMR_COREAPI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CredentialCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CredentialCache.h
    ${CMAKE_CURRENT_LIST_DIR}/DataImportConfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataImportConfig.h
    ${CMAKE_CURRENT_LIST_DIR}/DataImportConfigRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataImporter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataImporter.h
    ${CMAKE_CURRENT_LIST_DIR}/DataImporterPlacement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DefaultPropertyMapping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DefaultPropertyMapping.h
    ${CMAKE_CURRENT_LIST_DIR}/DefaultPropertyMappingConfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IPropertyMapping.h
    ${CMAKE_CURRENT_LIST_DIR}/PropertyMappingRegistry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PropertyMappingRegistry.h
    # The model's own members of data import (its data sources and model JSON).
    ${CMAKE_CURRENT_LIST_DIR}/../Data/CoreCityModelDataSources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Data/CoreCityModelJson.cpp)
list(APPEND YMR_COREAPI_LIBS YMR_Data YMR_Generator FdoBridge)
