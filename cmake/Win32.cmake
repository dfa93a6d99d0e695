# Win32 build: Sendara.exe, statically linked, and the in-process tests that run under Wine.
enable_language(RC)

# The zip reader inflates with Debian's mingw-w64 zlib (libz-mingw-w64-dev), the static archive
# by name, so that Sendara.exe needs no zlib DLL.
find_library(SENDARA_ZLIB NAMES libz.a REQUIRED)
find_path(SENDARA_ZLIB_INCLUDE zlib.h REQUIRED)
target_include_directories(sendara_core PUBLIC ${SENDARA_ZLIB_INCLUDE})
target_link_libraries(sendara_core PUBLIC ${SENDARA_ZLIB})

# Shift_JIS string literals: sources are UTF-8, the program's strings are code page 932.
set(SENDARA_CHARSET -finput-charset=UTF-8 -fexec-charset=CP932)
target_compile_options(sendara_core PRIVATE ${SENDARA_CHARSET})
target_compile_definitions(sendara_core PUBLIC WINVER=0x0501 _WIN32_WINNT=0x0501 _WIN32_IE=0x0600)

add_library(sendara_win32 STATIC ${SENDARA_WIN32_SOURCES})
target_include_directories(sendara_win32 PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(sendara_win32 PRIVATE ${SENDARA_WARNINGS} ${SENDARA_CHARSET})
# shell32, ole32 and comdlg32 are bound on first use (system/LateBinding.h), not imported.
target_link_libraries(sendara_win32 PUBLIC sendara_core comctl32 uuid gdi32 user32 kernel32)

set(SENDARA_OUT ${CMAKE_BINARY_DIR}/out)
set(SENDARA_STATIC_LINK -static -static-libgcc -static-libstdc++)

add_executable(Sendara WIN32 ${CMAKE_SOURCE_DIR}/${SENDARA_MAIN_SOURCE} ${CMAKE_SOURCE_DIR}/resources/Sendara.rc)
target_compile_options(Sendara PRIVATE ${SENDARA_WARNINGS} ${SENDARA_CHARSET})
target_link_libraries(Sendara PRIVATE sendara_win32)
# A 32-bit program marked large-address-aware gets 4 GB of address space on a 64-bit system
# instead of 2 GB: room for a file of a gigabyte and its lines.
target_link_options(Sendara PRIVATE ${SENDARA_STATIC_LINK} -Wl,--large-address-aware)
set_target_properties(Sendara PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SENDARA_OUT})
# The help file beside the exe, copied again whenever it changes (also when the exe does not).
add_custom_command(OUTPUT ${SENDARA_OUT}/Sendara.html
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/Sendara.html ${SENDARA_OUT}/Sendara.html
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/Sendara.html)
add_custom_target(SendaraHelp ALL DEPENDS ${SENDARA_OUT}/Sendara.html)
add_dependencies(Sendara SendaraHelp)

enable_testing()
file(GLOB WIN32_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/*.cpp)
# The in-process tests build where Debian's GoogleTest sources are (the cross build); a build on
# Windows itself makes the program alone.
if(WIN32_TEST_FILES AND EXISTS /usr/src/googletest)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_executable(win32_tests ${WIN32_TEST_FILES} ${CMAKE_SOURCE_DIR}/resources/Sendara.rc)
  target_compile_options(win32_tests PRIVATE ${SENDARA_WARNINGS} ${SENDARA_CHARSET})
  # usp10: the glyph index of a character beyond the Basic Multilingual Plane, as a second opinion.
  target_link_libraries(win32_tests PRIVATE sendara_win32 gtest_main usp10 ole32 shell32 psapi)
  target_link_options(win32_tests PRIVATE ${SENDARA_STATIC_LINK})
  target_compile_definitions(win32_tests PRIVATE
    SENDARA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SENDARA_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
  set_target_properties(win32_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SENDARA_OUT})
endif()

# Small driver used by the end-to-end tests to read status bars, drop files and make shortcuts,
# and the launcher that starts the program for them, importing the kernel alone (-municode: its
# wmain gets the arguments without shell32).
add_executable(SendaraLaunch ${CMAKE_SOURCE_DIR}/tests/e2e/driver/SendaraLaunch.cpp)
target_compile_options(SendaraLaunch PRIVATE ${SENDARA_WARNINGS} -municode)
target_link_options(SendaraLaunch PRIVATE ${SENDARA_STATIC_LINK} -municode)
set_target_properties(SendaraLaunch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SENDARA_OUT})
add_executable(SendaraDriver ${CMAKE_SOURCE_DIR}/tests/e2e/driver/SendaraDriver.cpp)
target_compile_options(SendaraDriver PRIVATE ${SENDARA_WARNINGS} ${SENDARA_CHARSET})
target_include_directories(SendaraDriver PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(SendaraDriver PRIVATE ole32 uuid shell32 gdi32 user32 kernel32)
target_link_options(SendaraDriver PRIVATE ${SENDARA_STATIC_LINK})
set_target_properties(SendaraDriver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SENDARA_OUT})

# Win32 benchmarks, run under Wine by bench/run_win32.sh: PaintView at each smoothing level and
# the area each move of a mouse drag invalidates; with the program's resources, OK on the
# settings sheet with a 21 MB document, a zoom step over it and the bookmark list with 10,000
# bookmarks over it.
function(add_win32_bench name)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/bench/win32/${name}.cpp ${ARGN})
  target_compile_options(${name} PRIVATE ${SENDARA_WARNINGS} ${SENDARA_CHARSET})
  target_link_libraries(${name} PRIVATE sendara_win32)
  target_link_options(${name} PRIVATE ${SENDARA_STATIC_LINK})
  target_compile_definitions(${name} PRIVATE SENDARA_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SENDARA_OUT})
endfunction()
add_win32_bench(paint_bench)
add_win32_bench(drag_bench)
add_win32_bench(settings_bench ${CMAKE_SOURCE_DIR}/resources/Sendara.rc)
add_win32_bench(bookmark_bench ${CMAKE_SOURCE_DIR}/resources/Sendara.rc)
add_win32_bench(zoom_bench ${CMAKE_SOURCE_DIR}/resources/Sendara.rc)
# Ctrl+End on a line of a million forward references, beside the core's read and walk of it.
add_win32_bench(notes_bench ${CMAKE_SOURCE_DIR}/resources/Sendara.rc)
# The core's load of a file without messages, the floor of bench/open_time.py (a console program),
# with the program's address space: it holds the file and its lines at once.
add_win32_bench(load_floor)
target_link_options(load_floor PRIVATE -Wl,--large-address-aware)
# The window floor of bench/settle_time.py: Wine showing a bare frame, or one like Sendara's.
add_win32_bench(window_floor ${CMAKE_SOURCE_DIR}/resources/Sendara.rc)
set_target_properties(window_floor PROPERTIES WIN32_EXECUTABLE ON)
