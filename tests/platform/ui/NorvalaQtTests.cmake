# Every test_*.cpp of a tests folder of the windows becomes its own Qt Test
# executable (support_*.cpp of the folder linked into each), registered with
# CTest and run on the offscreen platform. A binary that runs no test of its
# own (Qt Test counts only initTestCase and cleanupTestCase then) fails, as
# ctest --no-tests=error does for GoogleTest folders.
function(norvala_qtest_folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix ${rel})
  set(libs ${ARG_LIBS} norvala_test_support_qt)
  # The support files are compiled once for the folder, not once per test.
  set(support_lib)
  if(support)
    set(support_lib ${prefix}_support)
    add_library(${support_lib} OBJECT ${support})
    target_link_libraries(${support_lib} PUBLIC ${libs} Qt6::Test Qt6::Widgets)
  endif()
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${support_lib} ${libs} Qt6::Test Qt6::Widgets)
    add_test(NAME ${target} COMMAND ${target} -platform offscreen)
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT 300
      FAIL_REGULAR_EXPRESSION "Totals: [0-2] passed, 0 failed")
  endforeach()
endfunction()
