# Helpers that every target of ours goes through: warnings, precompiled headers, the host's
# stand-in libraries and the test programs.

# ymr_warnings(TARGET): the one warning set of every target of ours.
function(ymr_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    # In a batch every source is an included file, for which GCC flags a class of the file that
    # holds a type of its anonymous namespace; that is only wrong in a real header.
    if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# Precompiled headers, one per family of targets, each built once and reused by every target of
# the family: the Qt Core and standard headers that nearly every source includes anyway, and
# for the tests GoogleTest besides. A source pays for loading the whole header, so it holds
# only those: a fuller one (QDir, QVariant, <functional>, ...) made the build slower. Heavy
# library headers (CGAL, GDAL, GEOS, nlohmann-json) stay out: they belong in the few sources
# that use them. -DYMR_PCH=OFF builds without, which shows a source that misses an include.
option(YMR_PCH "Precompiled headers" ON)
set(YMR_PCH_LIBRARY <QString> <memory> <string> <vector>)
set(YMR_PCH_TEST ${YMR_PCH_LIBRARY} <gtest/gtest.h>)

# Test programs build without optimisation: they spend their time in the libraries, which keep
# the build's flags, and optimising their table-driven code took as long as compiling the rest.
set(YMR_TEST_OPTIMISATION -O0)

# The header of a family is built by a target of its own, with the settings that every target of
# the family shares (Qt's position-independent code and definitions, the build type's flags).
set(YMR_PCH_DIR ${CMAKE_BINARY_DIR}/ymr_pch)
file(CONFIGURE OUTPUT ${YMR_PCH_DIR}/pch.cpp CONTENT "// Builds a family's precompiled header.\n")
# The plug-ins and the core API build with hidden visibility; declarations read from a header
# precompiled without it would be exported from them, hence a family of their own.
foreach(family library hidden test)
    add_library(ymr_pch_${family} OBJECT ${YMR_PCH_DIR}/pch.cpp)
    set_target_properties(ymr_pch_${family} PROPERTIES AUTOMOC OFF)
    target_link_libraries(ymr_pch_${family} PRIVATE Qt5::Core)
endforeach()
target_precompile_headers(ymr_pch_library PRIVATE ${YMR_PCH_LIBRARY})
target_precompile_headers(ymr_pch_hidden PRIVATE ${YMR_PCH_LIBRARY})
set_target_properties(ymr_pch_hidden PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_precompile_headers(ymr_pch_test PRIVATE ${YMR_PCH_TEST})
target_link_libraries(ymr_pch_test PRIVATE GTest::gtest)
target_compile_options(ymr_pch_test PRIVATE ${YMR_TEST_OPTIMISATION})

# ymr_pch(TARGET library|hidden|test): TARGET reuses its family's precompiled header. ymr_hostlib
# and ymr_test call it; a library made with add_library calls ymr_pch(<name> library) itself, or
# ymr_pch(<name> hidden) when it builds with hidden visibility.
# TARGET compiles and links against Qt Core, as the header holds Qt's. A target whose settings
# differ from the family's in what the header depends on gets a -Winvalid-pch warning and
# parses the headers itself.
function(ymr_pch target family)
    if(YMR_PCH)
        target_precompile_headers(${target} REUSE_FROM ymr_pch_${family})
    endif()
    target_link_libraries(${target} PRIVATE Qt5::Core)
endfunction()

# Qt's moc runs only for targets that ask for it: MOC in ymr_hostlib or ymr_test, or
# `set_target_properties(<target> PROPERTIES AUTOMOC ON)` beside a plain add_library. Its scan
# and extra compile cost every target time, and an explicit line means a class that gains
# Q_OBJECT needs no new configure run, only that line in its target.

# ymr_hostlib(NAME [MOC] SOURCES... [LIBS ...]): one stand-in library of the host, a shared
# object. It sees hostlibs/ only, so that the host's libraries cannot reach into the system's code.
function(ymr_hostlib name)
    cmake_parse_arguments(A "MOC" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/hostlibs)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
    ymr_warnings(${name})
    ymr_pch(${name} library)
    set_target_properties(${name} PROPERTIES AUTOMOC ${A_MOC})
endfunction()

# ymr_program(TARGET): a program that loads the core API, and with it GDAL and the CityGML reader.
# The dynamic loader looks every symbol up along the program's libraries in breadth-first order
# of their link lines. The large C++ libraries beneath ours (xerces, GDAL and what it loads, GEOS,
# assimp and its Draco, ...) bind most of their own symbols through that search; behind ours and
# Qt's, each lookup first passed some thirty libraries, for Draco more than a hundred. Named
# first, with what they load next, they take 38 % less of the loader's lookup work: a fifth of
# starting the process, 6 % of an import of 1,000 buildings (callgrind). The same libraries
# are loaded, only their order changes. They go in as link options, which come before every
# library of the link line: as targets, CMake would move them behind ours, which depend on them.
function(ymr_program target)
    set(files)
    foreach(lib assimp::assimp XercesC::XercesC GDAL::GDAL GEOS::geos GEOS::geos_c OpenSSL::Crypto
            citygml::citygml)
        list(APPEND files "$<TARGET_FILE:${lib}>")
    endforeach()
    foreach(lib PkgConfig::PROJ PkgConfig::SQLITE3 PkgConfig::LOG4CPLUS)
        list(APPEND files "$<TARGET_PROPERTY:${lib},INTERFACE_LINK_LIBRARIES>")
    endforeach()
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" ${files} "LINKER:--pop-state")
endfunction()

# ymr_test(NAME [MOC] SOURCES... LIBS ...): one GoogleTest program, its cases registered with
# ctest. Every program takes Qt's offscreen platform by itself when there is no display
# (tests/support/HeadlessPlatform.cpp).
function(ymr_test name)
    cmake_parse_arguments(A "MOC" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    # Each test case runs as a process of its own: those that load the core API start faster.
    foreach(lib YMR_CoreAPI YMR_Scenario ymr_host_core FME)
        if(lib IN_LIST A_LIBS)
            ymr_program(${name})
            break()
        endif()
    endforeach()
    target_link_libraries(${name} PRIVATE ${A_LIBS} ymr_test_headless GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    ymr_warnings(${name})
    ymr_pch(${name} test)
    set_target_properties(${name} PROPERTIES AUTOMOC ${A_MOC})
    # Test tables leave trailing members of their case structs to their defaults.
    target_compile_options(${name} PRIVATE ${YMR_TEST_OPTIMISATION} -Wno-missing-field-initializers)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # Listing the tests loads every library of the program: on a busy machine that takes longer
    # than the default five seconds, and a listing that times out stops the whole ctest run.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;YMR_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
