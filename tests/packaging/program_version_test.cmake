# The version the build states, from a git checkout and from sources that
# are none (a release tarball, also one unpacked inside another checkout).
#
#   cmake -DSCRIPT=cmake/program_version.cmake -DSOURCE_DIR=... -DWORK_DIR=... -P program_version_test.cmake

# Fails unless the version stated for `source_dir` matches `pattern`.
function(expect_version source_dir pattern what)
  set(header "${WORK_DIR}/tolvane_version.h")
  file(REMOVE "${header}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${source_dir} -DPROJECT_VERSION=1.2
                          -DOUTPUT=${header} -P "${SCRIPT}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the version script failed for ${what}")
  endif()
  file(READ "${header}" text)
  if(NOT text MATCHES "#define TOLVANE_VERSION \"([^\"]*)\"")
    message(FATAL_ERROR "no TOLVANE_VERSION in: ${text}")
  endif()
  set(version "${CMAKE_MATCH_1}")
  if(NOT version MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: \"${version}\", expected ${pattern}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/tarball" "${WORK_DIR}/checkout/tolvane-1.2")

expect_version("${WORK_DIR}/tarball" "^1\\.2$" "sources without git")

find_program(GIT git)
if(GIT)
  # A tarball unpacked into a folder of some other repository.
  execute_process(COMMAND "${GIT}" init -q "${WORK_DIR}/checkout" RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND "${GIT}" -C "${WORK_DIR}/checkout" -c user.name=test -c user.email=test@localhost
                            commit -q --allow-empty -m "other project" RESULT_VARIABLE failed)
  endif()
  if(NOT failed)
    expect_version("${WORK_DIR}/checkout/tolvane-1.2" "^1\\.2$" "sources inside another checkout")
  endif()

  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    expect_version("${SOURCE_DIR}" "^1\\.2\\+git\\.${commit}(\\.modified)?$" "the checkout at ${commit}")
  endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
