# Every test_*.cpp of a tests folder becomes its own GoogleTest executable,
# linked with the given libraries and the folder's support_*.cpp, and its
# cases are registered with CTest.
function(norvala_gtest_folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix ${rel})
  # The support files are compiled once for the folder, not once per test.
  set(support_lib)
  if(support)
    set(support_lib ${prefix}_support)
    add_library(${support_lib} OBJECT ${support})
    target_link_libraries(${support_lib} PUBLIC ${ARG_LIBS} norvala_test_support GTest::gtest GTest::gmock Threads::Threads)
  endif()
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${support_lib} ${ARG_LIBS} norvala_test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()
