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

# The Qt, standard and GoogleTest headers that `file` includes, directly or
# through the project's own headers, each once. Kept per file for the run.
function(verrin_system_includes out file)
  get_property(known GLOBAL PROPERTY "verrin_includes:${file}" SET)
  if(known)
    get_property(found GLOBAL PROPERTY "verrin_includes:${file}")
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()
  # Set before the walk, so that headers including each other end it.
  set_property(GLOBAL PROPERTY "verrin_includes:${file}" "")
  set(found)
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    if(line MATCHES "<([^>]+)>")
      # Qt's class headers, QCoro's, the standard library's, GoogleTest's and GoogleMock's.
      if(CMAKE_MATCH_1 MATCHES "^(Q[A-Za-z0-9]+|Qt[A-Za-z]+/Q[A-Za-z0-9]+|QCoro/[A-Za-z]+|[a-z_]+|(gtest|gmock)/[a-z_-]+\\.h)$")
        list(APPEND found ${CMAKE_MATCH_1})
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      set(included)
      if(EXISTS ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
        set(included ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
      elseif(EXISTS ${folder}/${CMAKE_MATCH_1})
        set(included ${folder}/${CMAKE_MATCH_1})
      endif()
      if(included AND NOT IS_DIRECTORY ${included})
        verrin_system_includes(nested ${included})
        list(APPEND found ${nested})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set_property(GLOBAL PROPERTY "verrin_includes:${file}" "${found}")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Speeds up the cold build of a target of several files: precompiles the
# Qt, standard and GoogleTest headers that at least half of its files
# include (directly or through our headers), so that each file no longer
# parses them on its own.
function(verrin_precompile_common_headers target)
  set(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  if(VERRIN_PRECOMPILE)
    set(headers)
    foreach(source ${sources})
      verrin_system_includes(included ${source})
      foreach(header ${included})
        if(NOT DEFINED "uses_${header}")
          set("uses_${header}" 0)
          list(APPEND headers ${header})
        endif()
        math(EXPR "uses_${header}" "${uses_${header}} + 1")
      endforeach()
    endforeach()
    math(EXPR half "(${count} + 1) / 2")
    set(common)
    foreach(header ${headers})
      if(${uses_${header}} GREATER_EQUAL half)
        list(APPEND common "$<$<COMPILE_LANGUAGE:CXX>:<${header}>>")
      endif()
    endforeach()
    target_precompile_headers(${target} PRIVATE ${common})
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
  verrin_precompile_common_headers(${name} ${sources})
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
  verrin_precompile_common_headers(${name} ${sources})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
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
