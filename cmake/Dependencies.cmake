# The libraries, built from source and linked statically. scripts/setup.sh provides the default folders.
set(OMBRICK_LOG4CPLUS_DIR "${PROJECT_SOURCE_DIR}/.deps/sources/log4cplus" CACHE PATH "Sources of log4cplus 2.x")
set(OMBRICK_CJSON_DIR "${PROJECT_SOURCE_DIR}/.deps/sources/cjson" CACHE PATH "Sources of cJSON 1.7")
set(OMBRICK_GOOGLETEST_DIR "/usr/src/googletest" CACHE PATH "Sources of GoogleTest")

set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)

block()
    set(CMAKE_POLICY_DEFAULT_CMP0048 NEW)
    set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
    set(LOG4CPLUS_BUILD_TESTING OFF)
    set(LOG4CPLUS_BUILD_LOGGINGSERVER OFF)
    set(LOG4CPLUS_ENABLE_THREAD_POOL OFF)
    set(WITH_UNIT_TESTS OFF)
    # On Windows the library uses a fixed configuration header, so its slow feature probes are skipped.
    set(LOG4CPLUS_CONFIGURE_CHECKS_PATH "${PROJECT_BINARY_DIR}/no-checks.cmake")
    file(CONFIGURE OUTPUT "${LOG4CPLUS_CONFIGURE_CHECKS_PATH}" CONTENT "")
    add_subdirectory("${OMBRICK_LOG4CPLUS_DIR}" deps/log4cplus EXCLUDE_FROM_ALL SYSTEM)
endblock()
# Without this, no log is written below a folder whose name is not ASCII.
get_target_property(log4cplus_target log4cplus::log4cplus ALIASED_TARGET)
target_compile_definitions(${log4cplus_target} PUBLIC LOG4CPLUS_FSTREAM_ACCEPTS_WCHAR_T)

add_library(cjson STATIC "${OMBRICK_CJSON_DIR}/cJSON.c")
target_include_directories(cjson SYSTEM PUBLIC "${OMBRICK_CJSON_DIR}")
target_compile_definitions(cjson PUBLIC CJSON_HIDE_SYMBOLS PRIVATE ENABLE_LOCALES)

if(BUILD_TESTING)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${OMBRICK_GOOGLETEST_DIR}" deps/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
