# Writes the header that states the program's version (state/program_version): the project version
# and, when the sources are a git checkout of their own, the commit they were
# built from, e.g. "1.2+git.e4985bb", with ".modified" added when tracked
# files differ from that commit (one word, as N42 wants a version). A release tarball, or a machine without git, gives
# the project version alone. Run at every build (cmake -P) so a new commit
# shows without configuring again; the header is rewritten only when its
# text changes, so nothing is recompiled otherwise.
#
# In: SOURCE_DIR, PROJECT_VERSION, OUTPUT.

set(version "${PROJECT_VERSION}")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  # Only the sources' own repository counts: a tarball unpacked inside some
  # other checkout is no checkout of this program.
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                    OUTPUT_VARIABLE commit RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND commit MATCHES "^[0-9a-f]+$")
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND NOT changes STREQUAL "")
        set(version "${version}+git.${commit}.modified")
      else()
        set(version "${version}+git.${commit}")
      endif()
    endif()
  endif()
endif()

set(text "// Written by cmake/program_version.cmake at build time.\n#define TOLVANE_VERSION \"${version}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
