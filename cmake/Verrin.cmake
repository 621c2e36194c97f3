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

# With UNITY, a target is compiled a batch of its .cpp files at a time, each
# batch one translation unit, so that the headers they share are read once
# per batch: on two cores that halves the build of a library of many small
# files (it gains nothing where code generation dominates, as in the
# coroutine-heavy libraries). The files of a batch share one scope, so two
# files of a unity target cannot each define a helper of the same name in an
# anonymous namespace or as a static function (test programs stay out: their
# files each name their own Case and helpers). A file that must keep such a
# helper opts out in its folder's CMakeLists.txt:
#   set_source_files_properties(Name.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Checkouts share cached objects of a batch unless one of its files expands
# __FILE__ (assertions do), which names the file by its absolute path there.
set(verrin_unity_batch_size 8)
function(verrin_unity name)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${verrin_unity_batch_size})
  # GCC warns of a type of an anonymous namespace in a coroutine's frame when
  # the type's file is not the one compiled, as every file of a batch is not.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# verrin_library(NAME [UNITY] [FOLDERS subfolders...] [PUBLIC deps...] [PRIVATE deps...])
# A static library made of every .cpp in the calling folder and in the
# subfolders named.
function(verrin_library name)
  cmake_parse_arguments(ARG "UNITY" "" "FOLDERS;PUBLIC;PRIVATE" ${ARGN})
  verrin_folder_sources(sources ${ARG_FOLDERS})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(ARG_UNITY)
    verrin_unity(${name})
  endif()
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
endfunction()

# verrin_benchmark(NAME deps...): a Google Benchmark program from NAME.cpp in bench/.
function(verrin_benchmark name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${ARGN})
endfunction()

# verrin_gui_benchmark(NAME deps...): a benchmark whose main makes a
# QGuiApplication, for benchmarks that lay out text.
function(verrin_gui_benchmark name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE verrin_gui_benchmark_main benchmark::benchmark ${ARGN})
endfunction()

# verrin_widget_benchmark(NAME deps...): a benchmark whose main makes a
# QApplication, for benchmarks that show widgets.
function(verrin_widget_benchmark name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE verrin_widget_benchmark_main benchmark::benchmark ${ARGN})
endfunction()

# verrin_core_benchmark(NAME deps...): a benchmark whose main makes a
# QCoreApplication, for benchmarks that await work of other threads.
function(verrin_core_benchmark name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE verrin_core_benchmark_main benchmark::benchmark ${ARGN})
endfunction()
