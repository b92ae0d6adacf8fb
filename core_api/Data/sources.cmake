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
