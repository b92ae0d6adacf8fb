# ymr_warnings(TARGET): the one warning set of every target of ours.
function(ymr_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# ymr_hostlib(NAME SOURCES... [LIBS ...]): one stand-in library of the host, a shared object.
function(ymr_hostlib name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/hostlibs ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
    ymr_warnings(${name})
endfunction()

# ymr_test(NAME SOURCES... LIBS ...): one GoogleTest program, its cases registered with ctest.
function(ymr_test name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    ymr_warnings(${name})
    # Test tables leave trailing members of their case structs to their defaults.
    target_compile_options(${name} PRIVATE -Wno-missing-field-initializers)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;YMR_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
