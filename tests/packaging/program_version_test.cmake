# The version the build states, from a git checkout and from sources that
# are none (a release tarball, also one unpacked inside another checkout).
#
#   cmake -DSCRIPT=cmake/program_version.cmake -DSOURCE_DIR=... -DWORK_DIR=... -P program_version_test.cmake

function(stated_version source_dir result)
  set(header "${WORK_DIR}/tolvane_version.h")
  file(REMOVE "${header}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${source_dir} -DPROJECT_VERSION=1.2
                          -DOUTPUT=${header} -P "${SCRIPT}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the version script failed for ${source_dir}")
  endif()
  file(READ "${header}" text)
  if(NOT text MATCHES "#define TOLVANE_VERSION \"([^\"]*)\"")
    message(FATAL_ERROR "no TOLVANE_VERSION in: ${text}")
  endif()
  set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/tarball" "${WORK_DIR}/checkout/tolvane-1.2")

stated_version("${WORK_DIR}/tarball" plain)
if(NOT plain STREQUAL "1.2")
  message(FATAL_ERROR "sources without git: \"${plain}\", expected \"1.2\"")
endif()

find_program(GIT git)
if(GIT)
  # A tarball unpacked into a folder of some other repository.
  execute_process(COMMAND "${GIT}" init -q "${WORK_DIR}/checkout" RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND "${GIT}" -C "${WORK_DIR}/checkout" -c user.name=test -c user.email=test@localhost
                            commit -q --allow-empty -m "other project" RESULT_VARIABLE failed)
  endif()
  if(NOT failed)
    stated_version("${WORK_DIR}/checkout/tolvane-1.2" inside)
    if(NOT inside STREQUAL "1.2")
      message(FATAL_ERROR "sources inside another checkout: \"${inside}\", expected \"1.2\"")
    endif()
  endif()

  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    stated_version("${SOURCE_DIR}" checkout)
    if(NOT checkout MATCHES "^1\\.2\\+git\\.${commit}(\\.modified)?$")
      message(FATAL_ERROR "the checkout at ${commit}: \"${checkout}\"")
    endif()
  endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
