; Coprocessor program bank $01: spins a cube, projects its corners and fills its
; visible faces into a 128 x 128 bitmap. The projection and the polygon fill sit
; where the HD renderer watches ($01:9AEA and $01:C4B2, span PLOT at $01:C5AC) and keep
; the register and RAM contracts it relies on.
.include "vxg.inc"
.include "layout.inc"

.import sin_table, cube_vertices, cube_faces
.export vxg_main

TABLE_BANK = $02        ; ROM bank of the sine, cube and reciprocal tables
VIEW_DISTANCE = $0500   ; depth of the cube's centre

.segment "VXG"
.org $8000

; Reads the little-endian word at R14 into register r and leaves R14 past it.
.macro rom_word r
  vto r
  vgetb
  vinc r14
  vwith r
  vgetbh
  vinc r14
.endmacro

; R0 = angle, R14 = sine table: stores sin and cos of the angle.
.macro sincos sin_cell, cos_cell
  vwith r0
  vadd r0
  vwith r14
  vadd r0
  rom_word r1
  vsm sin_cell, r1
  viwt r0, 126              ; 64 entries on, less the 2 bytes just read
  vwith r14
  vadd r0
  rom_word r1
  vsm cos_cell, r1
.endmacro

vxg_main:
  vibt r0, TABLE_BANK
  vromb
  vibt r0, $02            ; dither: the two nibbles of a colour alternate
  vcmode

  ; self-check: $6000 x $4000 as a fraction is $1800
  viwt r6, $4000
  viwt r0, $6000
  vto r1
  vfmult
  vsm VR_CHECK, r1

  ; clear the bitmap being drawn: 4096 words
  vlm r1, VR_BUFADDR
  viwt r0, 0
  viwt r12, 4096
  viwt r13, l_clear
  vcache
l_clear:
  vstw r1
  vinc r1
  vloop
  vinc r1

  ; one transparent PLOT per character: under HD each character's tile is then built
  ; from the cleared bitmap before any face's 1x pixels can reach it
  vibt r0, $03             ; plot colour 0 too, dither
  vcmode
  viwt r0, 0
  vcolor
  viwt r2, 0
  viwt r12, 16
  viwt r13, l_touch_row
l_touch_row:
  viwt r1, 0
  .repeat 16
  vplot
  vwith r1
  vaddi 7
  .endrepeat
  vwith r2
  vaddi 8
  vloop
  vnop
  vibt r0, $02             ; transparent colour 0 again
  vcmode

  ; sine and cosine of both angles
  vlm r0, VR_ANGLE
  viwt r14, sin_table
  sincos VR_SIN, VR_COS
  vlm r0, VR_TILT
  viwt r14, sin_table
  sincos VR_SIN2, VR_COS2

  ; corners: turn, tilt, project
  viwt r14, cube_vertices
  viwt r8, VR_PROJ
  viwt r12, 8
  viwt r13, l_corner
l_corner:
  rom_word r1              ; x, y, z at twice the cube's size
  rom_word r2
  rom_word r3
  vsm VR_SAVE_R14, r14
  vlm r6, VR_COS
  vfrom r1
  vto r4
  vfmult                   ; x cos
  vfrom r3
  vto r5
  vfmult                   ; z cos
  vlm r6, VR_SIN
  vfrom r1
  vto r7
  vfmult                   ; x sin
  vfrom r3
  vto r0
  vfmult                   ; z sin
  vwith r4
  vadd r0                  ; x' = x cos + z sin
  vwith r5
  vsub r7                  ; z' = z cos - x sin
  vwith r5
  vadd r5                  ; twice z' for the fractional products below
  vlm r6, VR_COS2
  vfrom r2
  vto r7
  vfmult                   ; y cos b
  vfrom r5
  vto r0
  vfmult                   ; z' cos b
  vlm r6, VR_SIN2
  vfrom r2
  vto r2
  vfmult                   ; y sin b
  vfrom r5
  vto r5
  vfmult                   ; z' sin b
  vwith r7
  vsub r5                  ; y'' = y cos b - z' sin b
  vwith r2
  vadd r0                  ; z'' = y sin b + z' cos b
  viwt r6, VIEW_DISTANCE
  vwith r6
  vadd r2                  ; depth
  vmove r1, r4
  vmove r2, r7
  vlink 4
  viwt r15, project_vertex
  vnop
  vfrom r1
  vstw r8
  vinc r8
  vinc r8
  vfrom r2
  vstw r8
  vinc r8
  vinc r8
  vlm r14, VR_SAVE_R14
  vloop
  vnop

  ; faces: gather the four corners, keep those that face the viewer, fill them
  viwt r14, cube_faces
  viwt r12, 6
l_face:
  viwt r3, VR_RECORD + 2
  .repeat 4
    vto r0
    vgetb
    vinc r14
    vwith r0
    vadd r0
    vwith r0
    vadd r0
    viwt r1, VR_PROJ
    vwith r1
    vadd r0
    vto r2
    vldw r1
    vfrom r2
    vstw r3
    vinc r3
    vinc r3
    vinc r1
    vinc r1
    vto r2
    vldw r1
    vfrom r2
    vstw r3
    vinc r3
    vinc r3
  .endrepeat
  vto r0
  vgetb                    ; colour
  vinc r14
  vwith r0
  vswap
  vwith r0
  vori 4                   ; count 4 in the low byte, colour in the high byte
  viwt r1, VR_RECORD
  vstw r1
  ; facing the viewer when (p1 - p0) x (p2 - p0) is positive (y grows downwards)
  vlm r1, VR_RECORD + 2
  vlm r2, VR_RECORD + 4
  vlm r3, VR_RECORD + 6
  vlm r4, VR_RECORD + 8
  vlm r5, VR_RECORD + 10
  vlm r7, VR_RECORD + 12
  vwith r3
  vsub r1
  vwith r4
  vsub r2
  vwith r5
  vsub r1
  vwith r7
  vsub r2
  vfrom r3
  vto r0
  vmult r7
  vfrom r4
  vto r1
  vmult r5
  vwith r0
  vsub r1
  vbmi l_next_face
  vnop
  vbeq l_next_face
  vnop
  vsm VR_SAVE_R14, r14
  vsm VR_SAVE_R12, r12
  viwt r0, VR_RECORD
  vsm VR_POLY_PTR, r0
  vlink 4
  viwt r15, polygon_fill
  vnop
  vlm r14, VR_SAVE_R14
  vlm r12, VR_SAVE_R12
l_next_face:
  vdec r12
  vbeq l_faces_done
  vnop
  viwt r15, l_face
  vnop
l_faces_done:
  vrpix                    ; flushes both pixel caches, so the whole picture is in RAM
  vlm r0, VR_RUNS
  vinc r0
  vsm VR_RUNS, r0
  vstop
  vnop


.res $9AEA - *, $01

; In: R1, R2 view-space x and y, R6 depth, R11 return address, ROM bank = table bank.
; Out: R1, R2 screen x and y. Uses R0, R5, R6, R14.
project_vertex:            ; $01:9AEA
  .assert * = $9AEA, error, "project_vertex moved"
  viwt r0, $3001
  vfrom r6
  vcmp r0
  vbmi l_depth_ok
  vnop
  viwt r6, $2FFF
l_depth_ok:
  viwt r5, $FFFE
  vfrom r6
  vto r14
  vand r5
  viwt r0, $BAB8
  vwith r14
  vadd r0                  ; reciprocal of the depth
  rom_word r6
  vfrom r1
  vto r1
  vfmult
  vfrom r2
  vto r2
  vfmult
  vlm r0, VR_CENTRE_X
  vwith r1
  vadd r0
  vlm r0, VR_CENTRE_Y
  vwith r2
  vadd r0
  vjmp r11
  vnop

.res $C4B2 - *, $01

; Fills the flat polygon record at poly_ptr: edges are walked into per-row spans,
; then every span is plotted. R11 = return address.
polygon_fill:              ; $01:C4B2
  .assert * = $C4B2, error, "polygon_fill moved"
  vcache                   ; the fill, its span loop and the edge walker share one cache window
  vlm r3, VR_POLY_PTR
  vto r4
  vldb r3                  ; vertex count
  vinc r3
  vto r0
  vldb r3
  vcolor
  vinc r3
  vsm VR_EDGE_PTR, r3
  vsm VR_EDGE_FIRST, r3
  vsm VR_EDGE_CNT, r4
  viwt r0, $00FF           ; empty rows: leftmost $FF, rightmost 0
  viwt r14, VR_SPANS
  vmove r1, r14
  viwt r12, 128
  viwt r13, l_init
l_init:
  vstw r1
  vinc r1
  vloop
  vinc r1
edge_next:
  vlm r3, VR_EDGE_PTR
  vto r1
  vldw r3
  vinc r3
  vinc r3
  vto r2
  vldw r3
  vinc r3
  vinc r3
  vlm r4, VR_EDGE_CNT
  vdec r4
  vsm VR_EDGE_CNT, r4
  vbne l_have_next
  vnop
  vlm r3, VR_EDGE_FIRST
l_have_next:
  vto r7
  vldw r3
  vinc r3
  vinc r3
  vto r8
  vldw r3
  viwt r15, edge_walk
  vnop
edge_done:
  vlm r4, VR_EDGE_CNT
  vwith r4
  vor r4
  vbeq l_spans
  vnop
  viwt r15, edge_next
  vnop
l_spans:
  viwt r2, 0
  vmove r3, r14
  viwt r5, 128
row:
  vto r1
  vldb r3                  ; leftmost
  vinc r3
  vto r4
  vldb r3                  ; rightmost
  vinc r3
  vfrom r4
  vcmp r1
  vblt row_skip
  vnop
  vfrom r4
  vto r12
  vsub r1
  vinc r12
  viwt r13, span_plot
  viwt r15, span_plot
  vnop
row_skip:
  vinc r2
  vdec r5
  vbne row
  vnop
  vjmp r11
  vnop

.res $C5AC - *, $01

span_plot:                 ; $01:C5AC: the one PLOT of the fill
  .assert * = $C5AC, error, "span_plot moved"
  vplot
  vloop
  vnop
  viwt r15, row_skip
  vnop

; One edge from (R1, R2) to (R7, R8), all 0-255, marked into the span table at R14.
edge_walk:
  vlm r3, VR_EDGE_PTR      ; next edge starts one corner on
  vwith r3
  vaddi 4
  vsm VR_EDGE_PTR, r3
  vwith r1
  vlob
  vwith r2
  vlob
  vwith r7
  vlob
  vwith r8
  vlob
  vfrom r7
  vto r9
  vsub r1                  ; dx
  vibt r12, 1
  vbpl l_dx_pos
  vnop
  vibt r12, -1
  vwith r9
  vnot
  vinc r9
l_dx_pos:
  vfrom r8
  vto r10
  vsub r2                  ; dy, kept negative
  vibt r13, -1
  vbmi l_dy_neg
  vnop
  vibt r13, 1
  vwith r10
  vnot
  vinc r10
l_dy_neg:
  vfrom r9
  vto r6
  vadd r10                 ; error term
l_walk:
  vfrom r2
  vto r3
  vadd r2
  vwith r3
  vadd r14
  vto r4
  vldb r3
  vfrom r1
  vcmp r4
  vbge l_no_min
  vnop
  vfrom r1
  vstb r3
l_no_min:
  vinc r3
  vto r4
  vldb r3
  vfrom r1
  vcmp r4
  vblt l_no_max
  vnop
  vfrom r1
  vstb r3
l_no_max:
  vfrom r1
  vcmp r7
  vbne l_step
  vnop
  vfrom r2
  vcmp r8
  vbeq l_done
  vnop
l_step:
  vfrom r6
  vto r0
  vadd r6                  ; twice the error
  vfrom r0
  vcmp r10
  vblt l_no_x
  vnop
  vwith r6
  vadd r10
  vwith r1
  vadd r12
l_no_x:
  vfrom r9
  vcmp r0
  vblt l_no_y
  vnop
  vwith r6
  vadd r9
  vwith r2
  vadd r13
l_no_y:
  vbra l_walk
  vnop
l_done:
  viwt r15, edge_done
  vnop
