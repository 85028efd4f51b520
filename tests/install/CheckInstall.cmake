# Installs the build into a fresh prefix, once plainly and once staged under
# DESTDIR as a package build does, and checks what an installed program needs:
# both programs in the bin folder, every report project where the installed
# TavroWeb looks for it, and a desktop entry that starts the installed program.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DBINDIR=bin -DDATADIR=share
#         -DDATA_FROM_PROGRAM=../share/tavro -P CheckInstall.cmake
foreach(v BUILD_DIR SOURCE_DIR PREFIX BINDIR DATADIR DATA_FROM_PROGRAM)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

# A failed check is reported and the others still run; the script then fails.
macro(fail text)
  message(SEND_ERROR "${text}")
endmacro()

function(install_into prefix destdir)
  file(REMOVE_RECURSE "${prefix}")
  if(destdir)
    file(REMOVE_RECURSE "${destdir}")
    set(env ${CMAKE_COMMAND} -E env "DESTDIR=${destdir}")
  endif()
  execute_process(COMMAND ${env} ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

# root: where the files landed; prefix: the prefix the installed files name.
function(check_tree root prefix)
  cmake_path(ABSOLUTE_PATH BINDIR BASE_DIRECTORY "${root}" NORMALIZE OUTPUT_VARIABLE bin)
  foreach(program TavroWeb Update)
    if(NOT EXISTS "${bin}/${program}")
      fail("${program} is not installed in ${bin}")
    else()
      file(READ "${bin}/${program}" magic LIMIT 4 HEX)
      if(NOT magic STREQUAL "7f454c46")
        fail("${bin}/${program} is not a program")
      endif()
    endif()
  endforeach()

  # The projects lie where the installed program looks for them from its folder.
  cmake_path(ABSOLUTE_PATH DATA_FROM_PROGRAM BASE_DIRECTORY "${bin}" NORMALIZE OUTPUT_VARIABLE data)
  file(GLOB shipped RELATIVE "${SOURCE_DIR}/reports" "${SOURCE_DIR}/reports/*.rav")
  list(LENGTH shipped count)
  if(count EQUAL 0)
    fail("no report projects in ${SOURCE_DIR}/reports")
  endif()
  foreach(name ${shipped})
    if(NOT EXISTS "${data}/reports/${name}")
      fail("report project ${name} is not installed in ${data}/reports")
    else()
      file(SHA256 "${SOURCE_DIR}/reports/${name}" want)
      file(SHA256 "${data}/reports/${name}" got)
      if(NOT want STREQUAL got)
        fail("installed ${name} differs from reports/${name}")
      endif()
    endif()
  endforeach()

  cmake_path(ABSOLUTE_PATH DATADIR BASE_DIRECTORY "${root}" NORMALIZE OUTPUT_VARIABLE share)
  set(entry "${share}/applications/com.korvena.Tavro.desktop")
  if(NOT EXISTS "${entry}")
    fail("no desktop entry ${entry}")
    return()
  endif()
  cmake_path(ABSOLUTE_PATH BINDIR BASE_DIRECTORY "${prefix}" NORMALIZE OUTPUT_VARIABLE named)
  file(STRINGS "${entry}" lines)
  foreach(want "Exec=\"${named}/TavroWeb\" %f" "TryExec=${named}/TavroWeb" "Type=Application" "Name=Tavro")
    list(FIND lines "${want}" at)
    if(at EQUAL -1)
      fail("the desktop entry lacks the line ${want}:\n${lines}")
    endif()
  endforeach()
  find_program(validate desktop-file-validate)
  if(validate)
    execute_process(COMMAND ${validate} "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      fail("desktop-file-validate refuses the entry:\n${out}")
    endif()
  endif()
endfunction()

install_into("${PREFIX}" "")
check_tree("${PREFIX}" "${PREFIX}")

# Staged: the files land under DESTDIR, the entry names the final prefix.
set(stage "${PREFIX}-stage")
set(final "/opt/tavro-check")
install_into("${final}" "${stage}")
check_tree("${stage}${final}" "${final}")
if(EXISTS "${final}")
  fail("a staged install wrote into ${final} itself")
endif()

file(REMOVE_RECURSE "${PREFIX}" "${stage}")
