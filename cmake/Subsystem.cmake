# add_subsystem(NAME [DEPS lib...] [QT] [FOLDERS])
# Builds every .cpp file of src/NAME (with FOLDERS, of its folders too) into
# the static library sky_NAME, so a new module needs no change to the build
# files. A subsystem without sources yet becomes an interface library that
# still carries its dependencies.
function(add_subsystem name)
  cmake_parse_arguments(ARG "QT;FOLDERS" "" "DEPS" ${ARGN})
  if(ARG_FOLDERS)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  endif()
  if(sources)
    add_library(sky_${name} STATIC ${sources})
    target_include_directories(sky_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(sky_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    if(ARG_QT)
      set_target_properties(sky_${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(sky_${name} INTERFACE)
    target_include_directories(sky_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(sky_${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()

# add_subsystem_tests(NAME lib...)
# Builds every .cpp file of tests/NAME into the test program test_NAME and
# registers each GoogleTest case with ctest, labelled NAME. Scratch files go
# below the build tree's testtmp/ (the test support's default).
function(add_subsystem_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARGN} sky_testsupport GTest::gtest_main)
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
