# Runs the test cartridge interpreted and translated and compares the per-frame hash logs.
# -DINTERP=<vtr2> -DTRANSLATED=<vtr2 with the cartridge's tables> -DROM=<image> -DOUT=<dir>
set(frames 600)
execute_process(COMMAND ${INTERP} --frames ${frames} --interp --interp-vxg
                        --hashlog ${OUT}/interp.txt ${ROM}
                RESULT_VARIABLE r1 OUTPUT_VARIABLE s1)
execute_process(COMMAND ${TRANSLATED} --frames ${frames} --hashlog ${OUT}/translated.txt ${ROM}
                RESULT_VARIABLE r2 OUTPUT_VARIABLE s2)
if(NOT r1 EQUAL 0 OR NOT r2 EQUAL 0)
  message(FATAL_ERROR "runs failed: ${r1} ${r2}")
endif()
file(READ ${OUT}/interp.txt a)
file(READ ${OUT}/translated.txt b)
if(a STREQUAL "")
  message(FATAL_ERROR "empty hash log")
endif()
if(NOT a STREQUAL b)
  message(FATAL_ERROR "hash logs differ:\n${s1}${s2}")
endif()
# The translated run must really have used translated code of both kinds.
if(NOT s2 MATCHES "rc_hits=[1-9]" OR NOT s2 MATCHES "vxg_hits=[1-9]")
  message(FATAL_ERROR "no translated code ran: ${s2}")
endif()
# With HD on, the translated coprocessor programs must feed the HD renderer exactly as
# the interpreter does: the same 1x and HD pictures.
execute_process(COMMAND ${INTERP} --frames 300 --interp --interp-vxg --hd 4 --shot 299
                        --shotprefix ${OUT}/interp_hd ${ROM} RESULT_VARIABLE r3)
execute_process(COMMAND ${TRANSLATED} --frames 300 --hd 4 --shot 299
                        --shotprefix ${OUT}/translated_hd ${ROM} RESULT_VARIABLE r4)
if(NOT r3 EQUAL 0 OR NOT r4 EQUAL 0)
  message(FATAL_ERROR "HD runs failed: ${r3} ${r4}")
endif()
foreach(suffix .bmp _hd.bmp)
  file(SHA256 ${OUT}/interp_hd_00299${suffix} h1)
  file(SHA256 ${OUT}/translated_hd_00299${suffix} h2)
  if(NOT h1 STREQUAL h2)
    message(FATAL_ERROR "HD run: shot_00299${suffix} differs between interpreted and translated")
  endif()
endforeach()
message(STATUS "${s1}${s2}")
