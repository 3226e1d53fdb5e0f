# Shared build settings for every target of ours.
set(KW_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(KW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kw_library(name [STATIC] SOURCES ... [DEPS ...])
function(kw_library name)
  cmake_parse_arguments(KW "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${KW_SOURCES})
  target_compile_options(${name} PRIVATE ${KW_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${KW_DEPS} PRIVATE ${KW_PRIVATE_DEPS})
endfunction()

# kw_test(name LABEL label SOURCES ... DEPS ... [LAUNCHER program])
# One test executable per test folder; every gtest case becomes a CTest test
# carrying the folder's label. With LAUNCHER, listing and every case run
# through that program (for example tests/with-private-keyring).
function(kw_test name)
  cmake_parse_arguments(KW "" "LABEL;LAUNCHER" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${KW_SOURCES})
  target_compile_options(${name} PRIVATE ${KW_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${KW_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(KW_LAUNCHER)
    # gtest_discover_tests runs the executable through this property.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${KW_LAUNCHER})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${KW_LABEL}" TIMEOUT 300)
endfunction()

# kw_bench(name SOURCES ... DEPS ...)
function(kw_bench name)
  cmake_parse_arguments(KW "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${KW_SOURCES})
  target_compile_options(${name} PRIVATE ${KW_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${KW_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
