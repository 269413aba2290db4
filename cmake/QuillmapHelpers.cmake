# Helper functions for the repeated kinds of target.

# Flags every target of ours gets.
add_library(quillmap_flags INTERFACE)
# -Wrestrict misfires on "literal" + std::string in GCC 12's own headers.
target_compile_options(quillmap_flags INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-restrict)
target_compile_definitions(quillmap_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_FOREACH)
target_include_directories(quillmap_flags INTERFACE ${PROJECT_SOURCE_DIR})
if(QUILLMAP_SANITIZE)
  set(_qm_san -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined
              -fno-omit-frame-pointer)
  target_compile_options(quillmap_flags INTERFACE ${_qm_san})
  target_link_options(quillmap_flags INTERFACE ${_qm_san})
endif()

# qm_platform_library(name SOURCES ... [LIBS ...])
# A shared library of the platform layer: one copy of its state per process.
function(qm_platform_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_link_libraries(${name} PUBLIC quillmap_flags ${A_LIBS})
endfunction()

# qm_static_library(name SOURCES ... [LIBS ...])
# Code linked into a module or program, or into the tests that look inside it.
function(qm_static_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC quillmap_flags ${A_LIBS})
endfunction()

# qm_module(name SOURCES ... [LIBS ...])
# An in-process component server: a .so that exports only its entry points.
function(qm_module name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  target_link_libraries(${name} PRIVATE quillmap_flags ${A_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# qm_test(name SOURCES ... [LIBS ...])
# A GoogleTest program run by CTest as one test.
function(qm_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE quillmap_flags qm_testmain ${A_LIBS})
  target_compile_definitions(${name} PRIVATE
    QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# qm_bench(name SOURCES ... [LIBS ...])
function(qm_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE quillmap_flags benchmark::benchmark_main ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# qm_tool(name SOURCES ... [LIBS ...])
function(qm_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE quillmap_flags ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endfunction()

# qm_embed_file(target name file)
# Compiles the bytes of `file` into `target` as `const unsigned char name[]` and
# `const std::size_t name_size` (namespace scope, extern "C++"); the build reconfigures when the
# file changes.
function(qm_embed_file target name file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${name}.cpp)
  file(WRITE ${out}.tmp
    "// Generated from ${file}.\n#include <cstddef>\n"
    "extern const unsigned char ${name}[];\nextern const std::size_t ${name}_size;\n"
    "const unsigned char ${name}[] = {${bytes}};\n"
    "const std::size_t ${name}_size = ${size};\n")
  file(COPY_FILE ${out}.tmp ${out} ONLY_IF_DIFFERENT)
  target_sources(${target} PRIVATE ${out})
endfunction()
