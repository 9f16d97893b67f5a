# The recompiler as a command: the same inputs give the same bytes; a manifest line it
# cannot read and a missing ROM are refused with a message; a line the ROM does not bear
# out is a warning and the report says so, or with --strict an error.
# -DRECOMP=<tool> -DROM=<image> -DMAN=<manifest dir> -DBAD=<bad manifest dir>
# -DWRONG=<manifest dir with a wrong line> -DOUT=<dir>
foreach(n 1 2)
  file(REMOVE_RECURSE ${OUT}/det${n})
  execute_process(COMMAND ${RECOMP} --rom ${ROM} --manifests ${MAN} --out ${OUT}/det${n}
                  RESULT_VARIABLE r ERROR_QUIET)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "recomp failed: ${r}")
  endif()
endforeach()
file(GLOB files RELATIVE ${OUT}/det1 ${OUT}/det1/*)
list(LENGTH files n)
if(n LESS 5)
  message(FATAL_ERROR "too few outputs: ${files}")
endif()
foreach(f ${files})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/det1/${f} ${OUT}/det2/${f}
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "${f} differs between two runs")
  endif()
endforeach()

execute_process(COMMAND ${RECOMP} --rom ${ROM} --manifests ${BAD} --out ${OUT}/bad
                RESULT_VARIABLE r ERROR_VARIABLE err)
if(r EQUAL 0 OR NOT err MATCHES "bad.map:2: bad address '03:zz00'")
  message(FATAL_ERROR "a bad manifest line was accepted: ${r} ${err}")
endif()
execute_process(COMMAND ${RECOMP} --rom ${OUT}/no_such.kvd --manifests ${MAN} --out ${OUT}/bad
                RESULT_VARIABLE r ERROR_VARIABLE err)
if(r EQUAL 0 OR NOT err MATCHES "cannot read the ROM image")
  message(FATAL_ERROR "a missing ROM was accepted: ${r} ${err}")
endif()

file(REMOVE ${OUT}/wrong/recomp_report.txt)
execute_process(COMMAND ${RECOMP} --rom ${ROM} --manifests ${WRONG} --out ${OUT}/wrong
                RESULT_VARIABLE r ERROR_VARIABLE err)
file(READ ${OUT}/wrong/recomp_report.txt report)
if(NOT r EQUAL 0 OR NOT err MATCHES "wrong.map:3: warning: block 03:8001 11: " OR NOT err MATCHES "1 mismatched"
   OR NOT report MATCHES "Mismatches: 1\n[^\n]*wrong.map:3: block 03:8001 11: ")
  message(FATAL_ERROR "a wrong line was not reported as a warning: ${r} ${err}\n${report}")
endif()
execute_process(COMMAND ${RECOMP} --rom ${ROM} --manifests ${WRONG} --out ${OUT}/wrong --strict
                RESULT_VARIABLE r ERROR_VARIABLE err)
if(r EQUAL 0 OR NOT err MATCHES "wrong.map:3: ")
  message(FATAL_ERROR "a wrong line passed in strict mode: ${r} ${err}")
endif()
