# Helpers that give every module the same shape: one shared library per
# module folder made of its .cpp files, one test executable made of its
# *_test.cpp files. Sources are globbed so that adding a file to a module
# needs no edit here; CONFIGURE_DEPENDS re-globs at build time.

include(GoogleTest)
include(GNUInstallDirs)

# Installed headers keep their paths under include/lithra, so that
# "platform/mesh/grid.h" reads the same inside and outside the project.
set(LITHRA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/lithra)

# lithra_install_module(<target> <folders...>): the library and the headers
# of its folders (test helpers excepted) join the lithra package, exported
# as lithra::<target without its "lithra_" prefix>.
function(lithra_install_module target)
    string(REGEX REPLACE "^lithra_" "" export_name ${target})
    # Installed libraries find the modules below them beside themselves.
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name}
        INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} EXPORT lithraTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(folder ${ARGN})
        file(GLOB headers ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
        list(FILTER headers EXCLUDE REGEX "(_test|_fixture|_test_[a-z_]*)\\.h$")
        install(FILES ${headers}
            DESTINATION ${LITHRA_INSTALL_INCLUDEDIR}/${relative}/${folder})
    endforeach()
endfunction()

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
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<INSTALL_INTERFACE:${LITHRA_INSTALL_INCLUDEDIR}>)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target} PRIVATE ${LITHRA_WARNINGS})
    lithra_install_module(${target} ${ARG_FOLDERS})

    if(LITHRA_BUILD_TESTS AND tests)
        add_executable(${target}_test ${tests})
        target_link_libraries(${target}_test PRIVATE ${target} ${ARG_TEST_DEPS}
            GTest::gtest GTest::gtest_main)
        target_compile_options(${target}_test PRIVATE ${LITHRA_WARNINGS})
        gtest_discover_tests(${target}_test DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "LITHRA_DATA_DIR=${LITHRA_DATA_DIR}")
    endif()
endfunction()
