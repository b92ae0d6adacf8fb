list(APPEND YMR_COREAPI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreAPI.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CoreAPI.h
    ${CMAKE_CURRENT_LIST_DIR}/CoreCityModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CoreCityModel.h
    ${CMAKE_CURRENT_LIST_DIR}/CoreCityModelManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CoreCityModelManager.h
    ${CMAKE_CURRENT_LIST_DIR}/CoreCityModelProperties.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NewCityModelConfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NewCityModelConfig.h)
list(APPEND YMR_COREAPI_LIBS YMR_Data YMR_CityModelBase)
list(APPEND YMR_COREAPI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ClassFeatureID.h
    ${CMAKE_CURRENT_LIST_DIR}/FeatureSet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FeatureSet.h
    ${CMAKE_CURRENT_LIST_DIR}/SelectionSet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SelectionSet.h)
