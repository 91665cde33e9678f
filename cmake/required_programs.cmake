# lumiro_require_programs(WHAT PROGRAM PACKAGE [PROGRAM PACKAGE]...): each
# program found on the path, else a FATAL_ERROR naming the Debian package
# that brings it.  WHAT says who runs them ("The format tests").
function(lumiro_require_programs what)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs program package)
    find_program(LUMIRO_PROGRAM_${program} ${program})
    if(NOT LUMIRO_PROGRAM_${program})
      message(FATAL_ERROR "${what} run ${program}: install the Debian package ${package}")
    endif()
  endwhile()
endfunction()
