# Helpers that give every module the same shape: one shared library per
# module folder made of its .cpp files, one test executable made of its
# *_test.cpp files. Sources are globbed so that adding a file to a module
# needs no edit here; CONFIGURE_DEPENDS re-globs at build time.

include(GoogleTest)

# lithra_add_module(<target> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...])
# Takes the .cpp files of the calling folder (tests and benchmarks excepted).
function(lithra_add_module target)
    cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp)
    list(FILTER sources EXCLUDE REGEX "_(test|bench)\\.cpp$")
    add_library(${target} SHARED ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target} PRIVATE ${LITHRA_WARNINGS})

    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/detail/*_test.cpp)
    if(LITHRA_BUILD_TESTS AND tests)
        add_executable(${target}_test ${tests})
        target_link_libraries(${target}_test PRIVATE ${target} ${ARG_TEST_DEPS}
            GTest::gtest GTest::gtest_main)
        target_compile_options(${target}_test PRIVATE ${LITHRA_WARNINGS})
        gtest_discover_tests(${target}_test DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "LITHRA_DATA_DIR=${LITHRA_DATA_DIR}")
    endif()
endfunction()
