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
# of their link lines, and the program's start is mostly that search: some 69,000 symbols bound
# in 160 libraries, most of them by the large C++ and C libraries beneath ours (xerces, GDAL and
# the sixty it loads, GEOS, assimp and its Draco, ...). The libraries that most of those symbols
# are found in come first, most looked-up first (counted with LD_DEBUG=bindings on an import of
# 1,000 CityGML buildings): a lookup then passes 17 libraries on average instead of 32, and the
# loader does 25 % less work (callgrind). The same libraries are loaded and every symbol binds as
# before: only those defined in several libraries alike (C++ templates and type information)
# may now be taken from another of their copies, and of the two C libraries that define the same
# functions (BLAS and LAPACK), the first stays first. A library of the list that is not installed
# under that name is left out: it only keeps its place further back. They go in as link options,
# which come before every library of the link line: as targets, CMake would move them behind
# ours, which depend on them.
set(YMR_LOOKUP_ORDER
    XercesC::XercesC GDAL::GDAL GEOS::geos libc.so.6 OpenSSL::Crypto libstdc++.so.6 PkgConfig::PROJ
    libpoppler.so.126 libdraco.so.7 libkmldom.so.1 PkgConfig::SQLITE3 libnetcdf.so.19 libblas.so.3
    liblapack.so.3 citygml::citygml PkgConfig::LOG4CPLUS libhdf5_serial.so.103 libspatialite.so.7
    libgnutls.so.30 libicuuc.so.72 libnettle.so.8 libdfalt.so.0 librttopo.so.1 libnss3.so GEOS::geos_c
    libunistring.so.2 assimp::assimp libqhull_r.so.8.0 libLerc.so.4 libnssutil3.so libldap-2.5.so.0
    libm.so.6 libnspr4.so libssl.so.3 liblcms2.so.2 libhogweed.so.6 libQt5Core.so.5 libkmlengine.so.1
    libxml2.so.2 libfyba.so.0)
function(ymr_program target)
    set(files)
    foreach(lib ${YMR_LOOKUP_ORDER})
        if(lib MATCHES "^PkgConfig::")
            list(APPEND files "$<TARGET_PROPERTY:${lib},INTERFACE_LINK_LIBRARIES>")
        elseif(lib MATCHES "::")
            list(APPEND files "$<TARGET_FILE:${lib}>")
        else()
            string(MAKE_C_IDENTIFIER "YMR_LOOKUP_${lib}" var)
            find_library(${var} NAMES ${lib})
            if(${var})
                list(APPEND files "${${var}}")
            endif()
        endif()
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
