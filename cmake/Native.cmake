# Native build: the portable core with its unit tests, fuzzers and benchmarks.
option(SENDARA_SANITIZE "Build the core and its tests with AddressSanitizer and UBSan" ON)
option(SENDARA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

target_sources(sendara_core PRIVATE ${SENDARA_CORE_POSIX_SOURCES})
# The zip reader inflates with the system's zlib here (Debian's zlib1g-dev).
find_package(ZLIB REQUIRED)
target_link_libraries(sendara_core PUBLIC ZLIB::ZLIB)

set(SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if(SENDARA_SANITIZE)
  target_compile_options(sendara_core PUBLIC ${SAN_FLAGS})
  target_link_options(sendara_core PUBLIC ${SAN_FLAGS})
endif()
if(SENDARA_FUZZ)
  # Coverage for the fuzzers reaches into the core itself.
  target_compile_options(sendara_core PUBLIC -fsanitize=fuzzer-no-link)
endif()

enable_testing()

file(GLOB UNIT_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
if(UNIT_TEST_FILES AND NOT SENDARA_FUZZ)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  include(GoogleTest)
  add_executable(core_tests ${UNIT_TEST_FILES})
  target_link_libraries(core_tests PRIVATE sendara_core GTest::gtest_main)
  target_compile_options(core_tests PRIVATE ${SENDARA_WARNINGS})
  # Tests find the shared corpus and the project's fixtures through these.
  target_compile_definitions(core_tests PRIVATE
    SENDARA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SENDARA_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
  gtest_discover_tests(core_tests DISCOVERY_MODE PRE_TEST)
endif()

if(SENDARA_FUZZ)
  file(GLOB FUZZ_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(f ${FUZZ_FILES})
    get_filename_component(name ${f} NAME_WE)
    add_executable(${name} ${f})
    target_link_libraries(${name} PRIVATE sendara_core)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()

file(GLOB BENCH_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
if(NOT SENDARA_SANITIZE AND NOT SENDARA_FUZZ)
  foreach(f ${BENCH_FILES})
    get_filename_component(name ${f} NAME_WE)
    add_executable(${name} ${f})
    target_link_libraries(${name} PRIVATE sendara_core)
    target_compile_definitions(${name} PRIVATE SENDARA_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
  endforeach()
endif()
