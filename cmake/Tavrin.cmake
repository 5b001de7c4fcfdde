# Shared build rules for every target of the tool set.

set(TAVRIN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
    -Wimplicit-fallthrough -Werror)
# GCC's flow-based warnings report standard-library code wrongly at -O3 (string
# concatenation, aggregates of strings); they stay warnings there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND TAVRIN_WARNINGS -Wno-error=maybe-uninitialized -Wno-error=restrict)
endif()

if(TAVRIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds instrument every library, so the fuzzers see the code they drive.
if(TAVRIN_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings as errors for our own code (not for generated or third-party code).
function(tavrin_defaults target)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  foreach(lang C CXX)
    set(flags ${TAVRIN_WARNINGS})
    if(lang STREQUAL "C")
      list(REMOVE_ITEM flags -Wnon-virtual-dtor -Woverloaded-virtual)
    endif()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:${lang}>:${flags}>)
  endforeach()
endfunction()

# tavrin_add_library(name [STATIC|SHARED] SOURCES ... [DEPS ...] [PUBLIC_INCLUDE dir])
function(tavrin_add_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;DEPS;INCLUDE" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  if(NOT A_INCLUDE)
    set(A_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PUBLIC ${A_INCLUDE})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  tavrin_defaults(${name})
endfunction()

# tavrin_add_test(name SOURCES ... [DEPS ...] [LABELS ...])
# A GoogleTest executable whose cases run as separate, parallel CTest tests.
function(tavrin_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  tavrin_defaults(${name})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${A_LABELS}"
               ENVIRONMENT "TAVRIN_PROGRAM_DIR=${TAVRIN_PROGRAM_DIR}\\;TAVRIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tavrin_add_fuzzer(name SOURCES ... [DEPS ...] CORPUS dir)
# With TAVRIN_FUZZ (clang) a libFuzzer binary; in every build the same target
# is also linked with a replay driver and its seed corpus runs as a CTest test,
# so a crash found once stays fixed.
function(tavrin_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;CORPUS" ${ARGN})
  if(TAVRIN_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    tavrin_defaults(${name})
  else()
    add_executable(${name}_replay ${A_SOURCES} ${CMAKE_SOURCE_DIR}/common/testing/fuzz_replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${A_DEPS})
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    tavrin_defaults(${name}_replay)
    add_test(NAME ${name}.corpus COMMAND ${name}_replay ${A_CORPUS})
    set_tests_properties(${name}.corpus PROPERTIES LABELS fuzz-corpus)
  endif()
endfunction()
