# vestrel_library_sources(VAR DIR): every .cpp below src/DIR, the source list of a library (the
# fuzz build takes its sources from here too).
function(vestrel_library_sources var dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# vestrel_library(NAME DIR [DEPS...]): a static library of every .cpp below src/DIR.
function(vestrel_library name dir)
  vestrel_library_sources(sources ${dir})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# vestrel_tests(NAME DIR [DEPS...]): one GoogleTest program of every *_test.cpp below tests/DIR.
function(vestrel_tests name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "VESTREL_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp")
endfunction()

# vestrel_bench(NAME SOURCE [DEPS...]): one Google Benchmark program (reported, never a test).
function(vestrel_bench name source)
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# vestrel_boost_free_check(NAME HEADER...): an object library that compiles each header (a path
# below src/) on its own and fails when Boost came in with it. Used for the headers the window
# includes, which stay free of Boost (it lives in the files that run the async runtime, the HTTP
# client, realtime and the stand-in).
function(vestrel_boost_free_check name)
  set(checks)
  foreach(header ${ARGN})
    string(MAKE_C_IDENTIFIER ${header} id)
    set(check ${CMAKE_CURRENT_BINARY_DIR}/${name}/${id}.cpp)
    file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n#if defined(BOOST_VERSION) || defined(BOOST_CONFIG_HPP)\n#error \"${header} must not include Boost\"\n#endif\n")
    list(APPEND checks ${check})
  endforeach()
  add_library(${name} OBJECT ${checks})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json PkgConfig::SODIUM ICU::uc)
endfunction()
