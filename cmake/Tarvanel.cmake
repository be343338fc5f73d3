# Build rules shared by every folder.

# The DSP code fixes where products are fused and where not, and relies on
# IEEE semantics and an 80-bit long double: refuse flags that break that.
foreach(flags CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_RELEASE CMAKE_C_FLAGS)
  if("${${flags}}" MATCHES "-ffast-math|-Ofast|-mlong-double-64|-ffp-contract=fast")
    message(FATAL_ERROR "${flags} holds a flag that breaks the numerics: ${${flags}}")
  endif()
endforeach()

set(TARVANEL_WARNINGS "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra>"
    "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:Clang>>:-Wno-overloaded-virtual>")
set(TARVANEL_FP_FLAGS -ffp-contract=off)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:${TARVANEL_FP_FLAGS}>)
# Release keeps CMake's -O3: at -O2 g++ 12 vectorises only loops whose trip
# count is a known multiple of the vector width.

if(TARVANEL_SANITIZE)
  # Host compilers only: nvcc takes none of these.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=${TARVANEL_SANITIZE};-fno-omit-frame-pointer;-fno-sanitize-recover=all;-g1>")
  add_link_options(-fsanitize=${TARVANEL_SANITIZE})
endif()

# The fuzz build instruments every library for libFuzzer's coverage.
if(TARVANEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARVANEL_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzz_all)
  set(TARVANEL_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs under ctest")
endif()

# Processor-level sources: a file named *_avx2.cpp (and so on) is compiled for
# that level only; the code that calls it checks the processor at run time.
function(tarvanel_level_flags)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "_sse41\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-msse4.1")
    elseif(src MATCHES "_avx\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx")
    elseif(src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    elseif(src MATCHES "_avx512\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512dq;-mavx512vl;-mavx512bw;-mavx2;-mfma")
    endif()
  endforeach()
endfunction()

# tarvanel_library(NAME DEPENDS dep...): a static library of every .cpp in the
# calling folder; an INTERFACE library while the folder has no sources yet.
function(tarvanel_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    tarvanel_level_flags(${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${TARVANEL_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# tarvanel_test(NAME LIBS lib...): one GoogleTest executable of every .cpp in
# the calling folder, its tests registered with ctest.
function(tarvanel_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  tarvanel_level_flags(${sources})
  # The libraries under test keep -O3; the test code itself builds at -O1,
  # which halves the build of the suites.
  target_compile_options(${name} PRIVATE ${TARVANEL_WARNINGS} $<$<CONFIG:Release>:-O1>)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARVANEL_TEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "TARVANEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "TARVANEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# tarvanel_bench(NAME SOURCES src... LIBS lib...): one Google Benchmark program.
function(tarvanel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tarvanel_level_flags(${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TARVANEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# tarvanel_fuzz(NAME LIBS lib...): the libFuzzer program fuzz_NAME from
# NAME_fuzz.cpp, registered with ctest to run TARVANEL_FUZZ_SECONDS seconds
# over seeds/NAME, keeping what it finds in the build's corpus/NAME.
function(tarvanel_fuzz name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}_fuzz.cpp)
  target_compile_options(fuzz_${name} PRIVATE ${TARVANEL_WARNINGS})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_all fuzz_${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME fuzz_${name}
    COMMAND fuzz_${name} -max_total_time=${TARVANEL_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${name})
endfunction()
