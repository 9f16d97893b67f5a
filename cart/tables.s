; ROM bank $02: tables the coprocessor reads through its ROM buffer.
.export sin_table, cube_vertices, cube_faces

CUBE = 144               ; twice the half-size: the fractional multiply halves it

.segment "TABLES"
.org $8000
sin_table:
.include "sine.inc"

cube_vertices:
  .word -CUBE & $FFFF, -CUBE & $FFFF, -CUBE & $FFFF
  .word  CUBE,         -CUBE & $FFFF, -CUBE & $FFFF
  .word  CUBE,          CUBE,         -CUBE & $FFFF
  .word -CUBE & $FFFF,  CUBE,         -CUBE & $FFFF
  .word -CUBE & $FFFF, -CUBE & $FFFF,  CUBE
  .word  CUBE,         -CUBE & $FFFF,  CUBE
  .word  CUBE,          CUBE,          CUBE
  .word -CUBE & $FFFF,  CUBE,          CUBE

; four corners (clockwise seen from outside) and the colour pair of each face
cube_faces:
  .byte 0, 1, 2, 3, $11
  .byte 5, 4, 7, 6, $22
  .byte 1, 5, 6, 2, $33
  .byte 4, 0, 3, 7, $44
  .byte 4, 5, 1, 0, $55
  .byte 3, 2, 6, 7, $66

.res $BAB8 - *, $00

; Reciprocals of the depth: entry k serves depths 2k and 2k + 1, and turns a
; view-space coordinate into a screen offset as (coordinate x entry) >> 16.
reciprocal_table:
.repeat $1800, K
  .if K = 0
    .word 32767
  .elseif 16777216 / K > 32767
    .word 32767
  .else
    .word 16777216 / K
  .endif
.endrepeat
