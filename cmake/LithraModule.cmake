# Helpers that give every module the same shape: one shared library per
# module folder, one test executable per module made of its *_test.cpp files.

include(GoogleTest)

# lithra_add_module(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(lithra_add_module target)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target} PRIVATE ${LITHRA_WARNINGS})
endfunction()

# lithra_add_tests(<target> SOURCES ... DEPS ...): one gtest executable.
function(lithra_add_tests target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT LITHRA_BUILD_TESTS)
        return()
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
    target_compile_options(${target} PRIVATE ${LITHRA_WARNINGS})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "LITHRA_DATA_DIR=${LITHRA_DATA_DIR}")
endfunction()
