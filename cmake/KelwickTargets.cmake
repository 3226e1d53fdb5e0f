# Shared build settings and the functions that declare every target of ours.
#
# Each target sees exactly the headers of what it links. A library publishes
# the headers of the folder it is declared in under its own include root,
#   <build>/include/<target>/<folder>/<header>  ->  <source>/<folder>/<header>
# one link per header, and that root is its PUBLIC include directory, so the
# link graph carries it to whoever links the library, and to nobody else.
# Tests, benchmarks and programs see their own folder the same way,
# privately. A folder nested in the target's folder that another target
# declares is left out (platform/linux is not part of kw_platform's root), so
# an include of a library that is not linked does not compile, even when its
# folder sits inside the folder of one that is. The links are made at
# configure time from a CONFIGURE_DEPENDS glob: a header added later is
# linked by the next build, which configures again first.
set(KW_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
if(KW_WERROR)
  list(APPEND KW_WARNINGS -Werror)
  # The sanitizers change what g++ inlines, and its flow analysis then reports
  # uninitialised reads that cannot happen; the plain build keeps the check.
  if(KW_SANITIZE OR KW_TSAN)
    list(APPEND KW_WARNINGS -Wno-error=maybe-uninitialized -Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
endif()
if(KW_SANITIZE AND KW_TSAN)
  message(FATAL_ERROR "KW_SANITIZE and KW_TSAN exclude each other: use one build folder for each")
endif()
if(KW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KW_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

set(KW_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)
set(KW_GRAPH_FILE ${CMAKE_BINARY_DIR}/kw-targets.json)

# The files a target publishes: headers and the fragments they include.
set(KW_HEADER_PATTERNS *.h *.hpp *.inc)

# Returns the target's include root for the current source folder, and
# notes the folder: its headers are linked there once every target is
# declared (kw_write_target_graph), when the folders nested in it that
# belong to other targets are known.
function(_kw_publish_folder target out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${KW_INCLUDE_ROOT}/${target})
  file(MAKE_DIRECTORY ${root}/${folder})
  set_property(GLOBAL APPEND PROPERTY KW_PUBLISHED_FOLDERS "${target}=${folder}")
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Links every header of each published folder into its target's include
# root, except those of folders nested in it that other targets publish, and
# removes links of headers that are gone.
function(_kw_link_published_headers)
  get_property(published GLOBAL PROPERTY KW_PUBLISHED_FOLDERS)
  set(folders "")
  foreach(entry ${published})
    string(REGEX REPLACE "^[^=]*=" "" folder "${entry}")
    list(APPEND folders "${folder}")
  endforeach()
  foreach(entry ${published})
    string(REGEX REPLACE "=.*$" "" target "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" folder "${entry}")
    set(source ${PROJECT_SOURCE_DIR}/${folder})
    set(published_root ${KW_INCLUDE_ROOT}/${target}/${folder})
    # A build folder configured before kept one link for the whole folder.
    if(IS_SYMLINK ${published_root})
      file(REMOVE ${published_root})
      file(MAKE_DIRECTORY ${published_root})
    endif()
    set(nested "")
    foreach(other ${folders})
      cmake_path(IS_PREFIX source ${PROJECT_SOURCE_DIR}/${other} NORMALIZE inside)
      if(inside AND NOT other STREQUAL folder)
        list(APPEND nested "${other}/")
      endif()
    endforeach()
    set(patterns "")
    foreach(pattern ${KW_HEADER_PATTERNS})
      list(APPEND patterns ${source}/${pattern})
    endforeach()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${source} ${patterns})
    set(wanted "")
    foreach(header ${headers})
      set(own TRUE)
      foreach(other ${nested})
        string(FIND "${folder}/${header}" "${other}" at)
        if(at EQUAL 0)
          set(own FALSE)
          break()
        endif()
      endforeach()
      if(own)
        list(APPEND wanted ${header})
        if(NOT IS_SYMLINK ${published_root}/${header})
          get_filename_component(parent ${published_root}/${header} DIRECTORY)
          file(MAKE_DIRECTORY ${parent})
          file(CREATE_LINK ${source}/${header} ${published_root}/${header} SYMBOLIC)
        endif()
      endif()
    endforeach()
    # Only links below the include root are ever removed, never a source.
    file(REAL_PATH ${published_root} real_root)
    cmake_path(IS_PREFIX KW_INCLUDE_ROOT ${real_root} NORMALIZE below)
    if(NOT below)
      message(FATAL_ERROR "${published_root} leads out of ${KW_INCLUDE_ROOT}")
    endif()
    file(GLOB_RECURSE shown RELATIVE ${published_root} ${published_root}/*)
    foreach(header ${shown})
      if(NOT header IN_LIST wanted)
        file(REMOVE ${published_root}/${header})
      endif()
    endforeach()
  endforeach()
endfunction()

# Records a target for the dependency check (tools/depcheck).
function(_kw_record target kind public_deps private_deps)
  set_property(GLOBAL APPEND PROPERTY KW_TARGETS ${target})
  set_target_properties(${target} PROPERTIES
    KW_KIND ${kind}
    KW_PUBLIC_DEPS "${public_deps}"
    KW_PRIVATE_DEPS "${private_deps}")
endfunction()

# The executables and tests of a folder see that folder themselves, unless a
# library of the same folder already publishes it (they link that library).
function(_kw_see_own_folder target)
  get_directory_property(published KW_PUBLISHED_BY)
  if(published)
    set_target_properties(${target} PROPERTIES KW_FOLDER_OWNER ${published})
  else()
    _kw_publish_folder(${target} root)
    target_include_directories(${target} PRIVATE ${root})
    set_target_properties(${target} PROPERTIES KW_FOLDER_OWNER ${target})
  endif()
endfunction()

# kw_library(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One library per folder. Without sources it is a header-only library.
function(kw_library name)
  cmake_parse_arguments(KW "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  get_directory_property(published KW_PUBLISHED_BY)
  if(published)
    message(FATAL_ERROR "${name}: ${published} already publishes this folder; one library per folder")
  endif()
  _kw_publish_folder(${name} root)
  set_directory_properties(PROPERTIES KW_PUBLISHED_BY ${name})
  if(KW_SOURCES)
    add_library(${name} STATIC ${KW_SOURCES})
    target_compile_options(${name} PRIVATE ${KW_WARNINGS})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${KW_DEPS} PRIVATE ${KW_PRIVATE_DEPS})
  else()
    if(KW_PRIVATE_DEPS)
      message(FATAL_ERROR "${name}: a header-only library has no private dependencies")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${KW_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES KW_FOLDER_OWNER ${name})
  _kw_record(${name} library "${KW_DEPS}" "${KW_PRIVATE_DEPS}")
endfunction()

# kw_executable(name SOURCES ... [DEPS ...])
# A program of ours: built into <build>/bin, where it finds the resources it
# ships with under ../share/kelwick, as it does when installed.
function(kw_executable name)
  cmake_parse_arguments(KW "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${KW_SOURCES})
  target_compile_options(${name} PRIVATE ${KW_WARNINGS})
  target_link_libraries(${name} PRIVATE ${KW_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  _kw_see_own_folder(${name})
  _kw_record(${name} executable "" "${KW_DEPS}")
endfunction()

# kw_test(name LABEL label SOURCES ... DEPS ... [LAUNCHER program])
# One test executable per test folder; every gtest case becomes a CTest test
# carrying the folder's label. KELWICK_UNDER_TEST tells the program's code
# that it runs under test (product analytics stays off). With LAUNCHER,
# listing and every case run through that program (for example
# tests/with-private-keyring).
function(kw_test name)
  cmake_parse_arguments(KW "" "LABEL;LAUNCHER" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${KW_SOURCES})
  target_compile_options(${name} PRIVATE ${KW_WARNINGS})
  target_link_libraries(${name} PRIVATE ${KW_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT KW_OPTIMIZE_TESTS)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(KW_PRECOMPILED_HEADERS)
    # Qt asks its users for position-independent code, and glib's users for
    # -pthread; one precompiled header serves every test program only when
    # all are compiled alike.
    # g++ 12 inlines std::string's copies differently in position-independent
    # code and then reports bounds and overflows that cannot happen (its
    # -Warray-bounds, -Wstringop-overflow and -Wrestrict faults on string
    # concatenation); the program's own code keeps these checks.
    target_compile_options(${name} PRIVATE -fPIC -pthread -Wno-array-bounds -Wno-stringop-overflow -Wno-restrict)
    target_precompile_headers(${name} REUSE_FROM kw_test_pch)
  endif()
  if(KW_LAUNCHER)
    # gtest_discover_tests runs the executable through this property.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${KW_LAUNCHER})
  endif()
  _kw_see_own_folder(${name})
  _kw_record(${name} test "" "${KW_DEPS}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing a test program that runs through a launcher (a private keyring)
    # can take long on a busy machine; a real hang still ends.
    DISCOVERY_TIMEOUT 300
    PROPERTIES LABELS "${KW_LABEL}" TIMEOUT 300 ENVIRONMENT "KELWICK_UNDER_TEST=1")
endfunction()

# kw_bench(name SOURCES ... DEPS ...)
function(kw_bench name)
  cmake_parse_arguments(KW "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${KW_SOURCES})
  target_compile_options(${name} PRIVATE ${KW_WARNINGS})
  target_link_libraries(${name} PRIVATE ${KW_DEPS} benchmark::benchmark benchmark::benchmark_main)
  _kw_see_own_folder(${name})
  _kw_record(${name} bench "" "${KW_DEPS}")
endfunction()

function(_kw_json_list out)
  set(items "")
  foreach(item ${ARGN})
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

# Writes the target graph that the dependency check reads: every target of
# ours with its kind, the folder whose headers it owns, the sources it
# compiles and the targets of ours it links, and whether the benchmarks are
# configured (without them no target compiles bench/, and that is no fault).
# Call once, after every folder; it also links the published headers.
# A QML module's files are compiled to byte code at build time, so a window
# does not compile them when it first opens. Byte code only: the C++
# translation of every file would cost the build far more than it saves.
function(kw_qml_bytecode target)
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS "--only-bytecode")
endfunction()

function(kw_write_target_graph)
  _kw_link_published_headers()
  get_property(targets GLOBAL PROPERTY KW_TARGETS)
  set(entries "")
  foreach(target ${targets})
    get_target_property(kind ${target} KW_KIND)
    get_target_property(owner ${target} KW_FOLDER_OWNER)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    # Generated sources live in the build folder and are not ours to check.
    set(sources "")
    get_target_property(listed ${target} SOURCES)
    if(listed)
      foreach(source ${listed})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${source} NORMALIZE inside)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${source} NORMALIZE generated)
        if(inside AND NOT generated)
          file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
          list(APPEND sources ${source})
        endif()
      endforeach()
    endif()
    foreach(scope PUBLIC PRIVATE)
      get_target_property(deps ${target} KW_${scope}_DEPS)
      set(ours "")
      foreach(dep ${deps})
        if(TARGET ${dep})
          get_target_property(dep_kind ${dep} KW_KIND)
          if(dep_kind)
            list(APPEND ours ${dep})
          endif()
        endif()
      endforeach()
      _kw_json_list(${scope}_json ${ours})
    endforeach()
    _kw_json_list(sources_json ${sources})
    set(publishes false)
    if(owner STREQUAL target)
      set(publishes true)
    endif()
    list(APPEND entries "  {\"name\": \"${target}\", \"kind\": \"${kind}\", \"folder\": \"${folder}\", \"publishesFolder\": ${publishes}, \"sources\": ${sources_json}, \"public\": ${PUBLIC_json}, \"private\": ${PRIVATE_json}}")
  endforeach()
  list(JOIN entries ",\n" body)
  set(benchmarks false)
  if(KW_BUILD_BENCH)
    set(benchmarks true)
  endif()
  file(WRITE ${KW_GRAPH_FILE}.new "{\"benchmarks\": ${benchmarks},\n\"targets\": [\n${body}\n]}\n")
  file(COPY_FILE ${KW_GRAPH_FILE}.new ${KW_GRAPH_FILE} ONLY_IF_DIFFERENT)
  file(REMOVE ${KW_GRAPH_FILE}.new)
endfunction()
