; The game loop: one game frame per pass, kept the way the game keeps its own: the
; cube as an object record, the tick byte, the finished picture marked in frame_ready
; for the NMI to upload and swap in, and a long game frame now and then.
.p816
.smart +
.include "kovix.inc"
.include "layout.inc"
.include "wram.inc"

.import vxg_main, vxg_run, update_results
.export game_loop, game_setup, vxg_setup

LONG_ITERS = 15000      ; the long game frame's work: about five video frames unboosted
OBJ_LIMIT  = 384        ; the cube's centre stays within 6 pixels (1/64 pixel units)

.segment "CODE"
.a8
.i16

; One game frame per pass: move, tick, draw, mark finished, wait for the swap.
game_loop:
  jsr object_step
  rep #$20
  lda RES_NMIS
  sec
  sbc tick_nmis
  cmp #2
  bcs :+
  lda gframe
  beq :+                ; the first tick has no game frame before it
  sep #$20
  lda #1
  sta short_seen
  rep #$20
:
  lda RES_NMIS
  sta tick_nmis
  inc gframe
  lda gframe
  sta RES_GAMEFRAMES
  sep #$20
  lda RES_NMIS          ; the game's tick: its interrupt counter, once per game frame
  sta GAME_TICK

  rep #$20
  lda gframe
  and #LONG_EVERY - 1
  cmp #LONG_AT
  sep #$20
  bne :+
  jsr long_work
:
  jsr vxg_draw

: lda FRAME_READY       ; the previous picture is on screen
  beq :+
  wai
  bra :-
: lda #$20
  sta FRAME_READY
  jsr update_results
: wai                   ; until the NMI has swapped the new one in
  lda FRAME_READY
  bne :-
  bra game_loop

; Starts the game: the cube's object record on the object list, play mode.
game_setup:
  rep #$20
  lda #OBJ
  sta OBJECT_LIST
  stz OBJ
  stz OBJ + 2
  lda #$C0BE
  sta OBJ + OBJ_KIND
  lda #40
  sta OBJ + OBJ_VX
  lda #24
  sta OBJ + OBJ_VY
  lda #1
  sta MAIN_MODE
  sep #$20
  lda #1
  sta OBJ + OBJ_STATE
  lda #$10
  sta f:$7E0000 + TILT_CELL
  rts

; Game logic: spin and tilt the cube and bounce its centre within OBJ_LIMIT.
object_step:
  lda OBJ + OBJ_SPIN
  clc
  adc #4
  sta OBJ + OBJ_SPIN
  lda f:$7E0000 + TILT_CELL
  clc
  adc #2
  sta f:$7E0000 + TILT_CELL
  rep #$20
  ldx #0
@axis:
  lda OBJ + OBJ_X, x
  clc
  adc OBJ + OBJ_VX, x
  sta OBJ + OBJ_X, x
  bpl @plus
  cmp #.loword(-OBJ_LIMIT)
  bcs @next
  bra @turn
@plus:
  cmp #OBJ_LIMIT
  bcc @next
@turn:
  lda #0
  sec
  sbc OBJ + OBJ_VX, x
  sta OBJ + OBJ_VX, x
@next:
  inx
  inx
  cpx #4
  bne @axis
  sep #$20
  rts

; The long game frame: a fixed amount of CPU work. It counts the loop passes of each
; video frame; a frame with more than twice the passes of the first whole one, the last
; frame (cut short by the work's end) included, ran under the pace boost.
long_work:
  ldy #LONG_ITERS
  ldx #0
  stz seg
  lda RES_NMIS
  sta last_nmi
@loop:
  inx
  lda RES_NMIS
  cmp last_nmi
  beq @same
  sta last_nmi
  lda seg
  beq @begun            ; the frame the work began in is not whole
  cmp #1
  bne @compare
  stx base_iters
  bra @begun
@compare:
  jsr count_if_fast
@begun:
  inc seg
  ldx #0
@same:
  dey
  bne @loop
  lda seg
  cmp #2
  bcc :+
  jsr count_if_fast
:
  lda seg
  sta RES_LONGVBL
  stz RES_LONGVBL + 1
  rep #$20
  inc RES_LONGS
  sep #$20
  rts

; X passes in a video frame: more than twice the first whole frame's counts as boosted.
count_if_fast:
  stx iters
  rep #$20
  lda base_iters
  asl a
  cmp iters
  bcs :+
  inc RES_BOOSTED
:
  sep #$20
  rts

vxg_setup:
  lda #$01
  sta VX_CLSR           ; fast clock
  lda #$20
  sta VX_CFGR           ; fast multiply, STOP raises the IRQ
  lda #$01              ; 4 bitplanes, 128 lines; ROM and RAM stay the CPU's
  sta scmr_shadow
  sta VX_SCMR
  rep #$20
  lda #64
  sta f:$700000 + VR_CENTRE_X
  sta f:$700000 + VR_CENTRE_Y
  lda #0
  sta f:$700000 + VR_RUNS
  sep #$20
  rts

; Draws the cube as the object record and the tilt cell have it, and waits for it.
vxg_draw:
  rep #$20
  lda OBJ + OBJ_SPIN
  and #$00FF
  sta f:$700000 + VR_ANGLE
  lda f:$7E0000 + TILT_CELL
  and #$00FF
  sta f:$700000 + VR_TILT
  ldx #0
@centre:
  lda OBJ + OBJ_X, x    ; 64 + position / 64, rounded down
  .repeat 6
  cmp #$8000
  ror a
  .endrepeat
  clc
  adc #64
  sta f:$700000 + VR_CENTRE_X, x
  inx
  inx
  cpx #4
  bne @centre
  lda #VR_BUF0
  sta f:$700000 + VR_BUFADDR
  sep #$20
  lda #VR_SCBR0
  sta VX_SCBR
  lda #$01              ; program bank of the coprocessor code
  ldx #.loword(vxg_main)
  jsl vxg_run
  rep #$20
  lda f:$700000 + VR_CHECK
  cmp #$1800
  sep #$20
  bne :+
  check_ok CHK_VXG
:
  rts
