# The two lower-case hex digits the recompiler names a bank's units with (rc_bank_0a.cpp):
# the build lists the units it compiles, and the recompiler's test checks them, by this.
function(vtr2_bank_hex out i)
  math(EXPR h "${i}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${h}" 2 -1 h)
  string(TOLOWER "${h}" h)
  string(LENGTH "${h}" n)
  if(n LESS 2)
    set(h "0${h}")
  endif()
  set(${out} "${h}" PARENT_SCOPE)
endfunction()
