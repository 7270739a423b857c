# Qt's moc step of a target whose sources are globbed looks only at the files
# it knew before; a header with Q_OBJECT added later is missed in an existing
# build directory. Forget the moc timestamp whenever the globbed list changes.
function(norvala_refresh_autogen target)
  set(sources ${ARGN})
  string(REPLACE ";" "\n" text "${sources}\n")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  if(EXISTS ${list_file})
    file(READ ${list_file} before)
    if(NOT before STREQUAL text)
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
  endif()
  file(WRITE ${list_file} "${text}")
endfunction()
