# Helpers that give every module the same shape: one shared library per
# module folder made of its .cpp files, one test executable made of its
# *_test.cpp files. Sources are globbed so that adding a file to a module
# needs no edit here; CONFIGURE_DEPENDS re-globs at build time.

include(GoogleTest)

# lithra_add_module(<target> [FOLDERS ...] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...]
#                   [TEST_DEPS ...])
# Takes the .cpp files of the given folders, relative to the calling folder
# (default: the folder itself and its detail/), tests and benchmarks excepted.
function(lithra_add_module target)
    cmake_parse_arguments(ARG "" "" "FOLDERS;PUBLIC_DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
    if(NOT ARG_FOLDERS)
        set(ARG_FOLDERS . detail)
    endif()
    set(sources)
    set(tests)
    foreach(folder ${ARG_FOLDERS})
        file(GLOB folder_sources CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
        list(APPEND sources ${folder_sources})
        file(GLOB folder_tests CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
        list(APPEND tests ${folder_tests})
    endforeach()
    list(FILTER sources EXCLUDE REGEX "_(test|bench)\\.cpp$")
    add_library(${target} SHARED ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target} PRIVATE ${LITHRA_WARNINGS})

    if(LITHRA_BUILD_TESTS AND tests)
        add_executable(${target}_test ${tests})
        target_link_libraries(${target}_test PRIVATE ${target} ${ARG_TEST_DEPS}
            GTest::gtest GTest::gtest_main)
        target_compile_options(${target}_test PRIVATE ${LITHRA_WARNINGS})
        gtest_discover_tests(${target}_test DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "LITHRA_DATA_DIR=${LITHRA_DATA_DIR}")
    endif()
endfunction()
