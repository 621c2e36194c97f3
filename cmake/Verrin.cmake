# The .cpp and .h files of the calling folder and of each of its subfolders
# named in FOLDERS, each subfolder a source group of its own.
function(verrin_folder_sources out)
  set(found)
  foreach(folder "" ${ARGN})
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR} has no subfolder ${folder}")
    endif()
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    if(folder)
      source_group(${folder} FILES ${files})
    endif()
    list(APPEND found ${files})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Libraries and test programs are compiled a batch of their .cpp files at a
# time (VERRIN_UNITY, on unless turned off), each batch one translation unit,
# so that the Qt, standard and GoogleTest headers they share are parsed once
# per batch instead of once per file: over half of compiling a file here is
# parsing what it includes. The files of a batch share one scope, so no two
# files of a target may each define a helper of the same name in an anonymous
# namespace or as a static function: such helpers are named for their file or
# shared. Checkouts share cached objects of a batch unless one of its files
# expands __FILE__ (assertions do), which names the file by its absolute path
# there.
set(verrin_unity_batch_size 8)
function(verrin_unity name)
  if(NOT VERRIN_UNITY)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${verrin_unity_batch_size})
  # GCC warns of a type of an anonymous namespace in a coroutine's frame when
  # the type's file is not the one compiled, as every file of a batch is not.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# A sanitized debug build (the tests in CI) compiles library code at -O1:
# the tests spend most of their time in it, and at -O0 under the sanitizers
# the suite took 1,339 processor seconds against 755. Test programs, tools and
# benchmarks stay at -O0, where optimising costs more compile time than it
# saves. GCC 12 at -O1 reports members of a std::variant as maybe used
# uninitialized where they are set, so that warning is left out there.
function(verrin_sanitized_optimisation name)
  if(VERRIN_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O1 $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  endif()
endfunction()

# A test program's own code (its cases, fakes and rigs) is compiled under
# AddressSanitizer only: the library code it drives keeps both sanitizers,
# while UndefinedBehaviorSanitizer's checks in the assertion macros and the
# test bodies took two fifths of compiling a test program (a batch of test
# browser cases: 48 s of processor time against 28) and catch little there.
function(verrin_test_code_sanitizers name)
  if(VERRIN_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# verrin_library(NAME [FOLDERS subfolders...] [PUBLIC deps...] [PRIVATE deps...])
# A static library made of every .cpp in the calling folder and in the
# subfolders named.
function(verrin_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;PUBLIC;PRIVATE" ${ARGN})
  verrin_folder_sources(sources ${ARG_FOLDERS})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  verrin_unity(${name})
  verrin_sanitized_optimisation(${name})
endfunction()

# verrin_test(NAME [GUI|WIDGETS] deps... [FOLDERS subfolders...])
# One GoogleTest executable made of every .cpp in the calling folder and in
# the subfolders named. Its main makes a QCoreApplication, with GUI a
# QGuiApplication (for fonts and text layout), with WIDGETS a QApplication.
function(verrin_test name)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "" "FOLDERS" ${ARGN})
  verrin_folder_sources(sources ${ARG_FOLDERS})
  add_executable(${name} ${sources})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE verrin_test_main_widgets)
  elseif(ARG_GUI)
    target_link_libraries(${name} PRIVATE verrin_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE verrin_test_main)
  endif()
  target_link_libraries(${name} PRIVATE verrin_test_support ${ARG_UNPARSED_ARGUMENTS})
  verrin_program(${name})
  verrin_unity(${name})
  verrin_test_code_sanitizers(${name})
  # Each test case runs in a process of its own, so a test program starts
  # thousands of times a run. Linked as a position-dependent executable it
  # has almost no relocations to apply at start: a sanitized test program
  # carried 55 MB of them, and starting took 0.27 s instead of 0.17.
  target_link_options(${name} PRIVATE -no-pie)
  # A parameterised test is named by its case (the suite's name generator),
  # not by the printed bytes of its parameter, which change from run to run.
  # Listing a large test program under the sanitizers takes seconds on a busy
  # machine, past the 5 s CMake allows by default.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# verrin_tool(NAME deps...): a command-line program from NAME.cpp in tools/.
function(verrin_tool name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  verrin_program(${name})
endfunction()

# verrin_program(NAME): an executable of the project (the program, its
# tools, the tests and benchmarks, which try and measure what the program
# does) takes its memory from the allocator of allocator/, where the build
# uses it.
function(verrin_program name)
  if(verrin_use_mimalloc)
    target_link_libraries(${name} PRIVATE verrin_allocator)
  endif()
endfunction()

# verrin_benchmark(NAME deps...): a Google Benchmark program from NAME.cpp in bench/.
function(verrin_benchmark name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${ARGN})
  verrin_program(${name})
endfunction()

# verrin_gui_benchmark(NAME deps...): a benchmark whose main makes a
# QGuiApplication, for benchmarks that lay out text.
function(verrin_gui_benchmark name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE verrin_gui_benchmark_main benchmark::benchmark ${ARGN})
  verrin_program(${name})
endfunction()

# verrin_widget_benchmark(NAME deps...): a benchmark whose main makes a
# QApplication, for benchmarks that show widgets.
function(verrin_widget_benchmark name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE verrin_widget_benchmark_main benchmark::benchmark ${ARGN})
  verrin_program(${name})
endfunction()

# verrin_core_benchmark(NAME deps...): a benchmark whose main makes a
# QCoreApplication, for benchmarks that await work of other threads.
function(verrin_core_benchmark name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE verrin_core_benchmark_main benchmark::benchmark ${ARGN})
  verrin_program(${name})
endfunction()
