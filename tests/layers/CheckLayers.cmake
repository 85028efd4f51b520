# Preprocesses probes with a library's own include folders, as the build
# compiles the library's sources: each header the library may use must be
# found with all it includes, and each header of a layer it may not use must
# be missing, so that an include of it fails to build. Which headers are found
# is the preprocessor's answer alone, so nothing is compiled.
#   cmake -DCOMPILER=c++ -DINCLUDES=<file> -DMAY=<h,...> -DMAY_NOT=<h,...> -DWORK=<dir> -P CheckLayers.cmake
# INCLUDES is a file of the library's include folders, one a line. A header
# written <Name> is probed in angle brackets (Qt's, say), any other in quotes.
# With -DSOURCES=<dir> -DNO_QT=<module,...>, no source of the library may
# include a header of those Qt modules by its module's folder (<QtGui/QFont>):
# Qt's base folder comes with QtCore, so only this check stands between such
# an include and the library.
foreach(v COMPILER INCLUDES WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

string(REPLACE "," ";" MAY "${MAY}")
string(REPLACE "," ";" MAY_NOT "${MAY_NOT}")
file(STRINGS "${INCLUDES}" folders)
set(flags -std=c++20 -fPIC -E -o /dev/null)
foreach(f ${folders})
  list(APPEND flags "-I${f}")
endforeach()
file(MAKE_DIRECTORY "${WORK}")

# Preprocesses one source that includes the headers given; rc: the compiler's
# exit code; out: what it said.
function(probe headers id rc out)
  set(text "")
  foreach(header ${headers})
    if(header MATCHES "^<.*>$")
      string(APPEND text "#include ${header}\n")
    else()
      string(APPEND text "#include \"${header}\"\n")
    endif()
  endforeach()
  set(source "${WORK}/${id}.cpp")
  file(WRITE "${source}" "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} "${source}" RESULT_VARIABLE code OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(${rc} ${code} PARENT_SCOPE)
  set(${out} "${o}${e}" PARENT_SCOPE)
endfunction()

set(failed FALSE)
# The headers a library may use are probed together; only when that fails is
# each probed alone, to name the one at fault.
probe("${MAY}" may_all rc out)
if(NOT rc EQUAL 0)
  foreach(h ${MAY})
    string(MAKE_C_IDENTIFIER "${h}" id)
    probe("${h}" "${id}" rc out)
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${h} may be used but is not found with all it includes:\n${out}")
      set(failed TRUE)
    endif()
  endforeach()
  if(NOT failed)
    message(SEND_ERROR "the headers the library may use are found alone but not together:\n${out}")
    set(failed TRUE)
  endif()
endif()
foreach(h ${MAY_NOT})
  string(MAKE_C_IDENTIFIER "${h}" id)
  probe("${h}" "${id}" rc out)
  string(REGEX REPLACE "^<(.*)>$" "\\1" name "${h}")
  if(rc EQUAL 0)
    message(SEND_ERROR "${h} is reachable, though the library may not use it")
    set(failed TRUE)
  elseif(NOT out MATCHES "${name}: No such file or directory")
    message(SEND_ERROR "${h} fails for another cause than a missing header:\n${out}")
    set(failed TRUE)
  endif()
endforeach()
if(SOURCES AND NO_QT)
  string(REPLACE "," "|" modules "${NO_QT}")
  file(GLOB sources "${SOURCES}/*.h" "${SOURCES}/*.cpp")
  foreach(f ${sources})
    file(STRINGS "${f}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*<(${modules})/")
    if(hits)
      message(SEND_ERROR "${f} includes a module the library may not use: ${hits}")
      set(failed TRUE)
    endif()
  endforeach()
endif()
if(NOT failed)
  list(LENGTH MAY may)
  list(LENGTH MAY_NOT mayNot)
  message(STATUS "${may} headers found, ${mayNot} out of reach")
endif()
