; Test cartridge: boots like the game's cartridge (native mode from the reset
; vector), checks the CPU-side units it can check itself into a result block in work
; RAM, uploads a sound driver, and shows a mode-1 scene (a coprocessor bitmap of a
; spinning cube on BG1, a checkerboard on BG2 with a window and colour math fed by HDMA,
; sprites) with DMA, HDMA, the H/V timer IRQ, the NMI, the pad auto-read and the
; multiply/divide unit all in use.
;
; It keeps game frames the way the game does: the game loop moves the cube (an object
; record in the object pool, its tilt in the blended byte window), writes the tick byte,
; has the coprocessor draw the picture, and marks it finished in frame_ready; the NMI then
; uploads it into the VRAM buffer not on screen over two vertical blanks and swaps the
; buffers through BG12NBA. Every LONG_EVERY game frames one runs long, long enough for
; the pace boost to start.
;
; It keeps to what the console allows: VRAM, CGRAM and OAM are written in forced blank
; or vertical blank only, and while the coprocessor runs the CPU stays in work RAM (the
; wait on its GO flag and both interrupt handlers run there, and the DMA and HDMA they
; start read work RAM only).
.p816
.smart +
.include "kovix.inc"
.include "layout.inc"

.import vxg_main, sound_stream
.import __RAMCODE_LOAD__, __RAMCODE_RUN__, __RAMCODE_SIZE__
.import __STUBS_LOAD__, __STUBS_RUN__, __STUBS_SIZE__

; direct page (work RAM $0000-$00FF); byte 0 is FRAME_READY
frame      = $02        ; video frames (word)
buf        = $04        ; VRAM buffer on screen: 0 = A ($2000), 1 = B ($3000) (word)
half       = $06        ; word offset of the half the next NMI uploads: 0 or $0800
ptr        = $08        ; sound stream pointer (bank $00)
marker     = $0A
counter    = $0B
len        = $0C
tmp        = $0E
tmo        = $10
dsrc       = $12        ; DMA helper: source (3 bytes), VRAM word address, count, mode
dvram      = $15
dcount     = $17
dmode      = $19
scmr_shadow = $1A
gframe     = $1C        ; game frames (word)
tick_nmis  = $1E        ; RES_NMIS at the last tick (word)
short_seen = $20        ; a game frame shorter than two video frames was seen
seg        = $21        ; long work: video frames begun so far
last_nmi   = $22        ; long work: RES_NMIS low byte last seen
base_iters = $24        ; long work: iterations in its first whole video frame (word)
iters      = $26        ; long work: iterations in the current video frame (word)

oam_buf    = $0C00      ; 544 bytes
pal_ram    = $0400      ; 512 bytes: the palette, uploaded every vertical blank
hdma_ram   = $0600      ; the HDMA table
map_buf    = $1200      ; 2048 bytes, a tilemap under construction (boot only)
wram_check = $1100      ; 16 bytes moved by DMA through the work-RAM port

BUF_A      = $2000      ; VRAM word addresses of BG1's two character buffers
BUF_B      = $3000
BG2_TILES  = $4000
SPR_TILES  = $6000
BG1_MAP    = $0000
BG2_MAP    = $0800
EMPTY_TILE = $0208      ; past the bitmap's 256 characters from either buffer, all zero

LONG_ITERS = 15000      ; the long game frame's work: about five video frames unboosted
OBJ_LIMIT  = 384        ; the cube's centre stays within 6 pixels (1/64 pixel units)

.macro check_ok n
  lda #1
  sta RES_CHECKS + (n)
.endmacro

; DMA through the work-RAM port: count bytes from the 24-bit src to work-RAM $7E:dest.
.macro wram_copy src, dest, count
  ldx #.loword(dest)
  stx WMADDL
  stz WMADDH
  stz DMAP0
  lda #<WMDATA
  sta BBAD0
  ldx #.loword(src)
  stx A1T0L
  lda #^src
  sta A1B0
  ldx #count
  stx DAS0L
  lda #$01
  sta MDMAEN
.endmacro

.segment "CODE"

reset:
  sei
  clc
  xce
  rep #$38
  ldx #$1FFF
  txs
  lda #$0000
  tcd
  sep #$20
  lda #$00
  pha
  plb
  jsr init_registers

  ; work RAM $7E:0000-$FFFF := 0 through the work-RAM port
  stz WMADDL
  stz WMADDM
  stz WMADDH
  lda #$08              ; fixed source, one register
  sta DMAP0
  lda #<WMDATA
  sta BBAD0
  ldx #.loword(zero_word)
  stx A1T0L
  lda #^zero_word
  sta A1B0
  ldx #$0000            ; 65536 bytes
  stx DAS0L
  lda #$01
  sta MDMAEN

  lda #'V'
  sta RES_BASE
  lda #'T'
  sta RES_BASE + 1
  lda #'C'
  sta RES_BASE + 2
  lda #'K'
  sta RES_BASE + 3

  jsr self_checks
  ; what runs while the coprocessor has the ROM: interrupt entries, handlers, the
  ; wait, and the data their DMA and HDMA read
  wram_copy __STUBS_LOAD__, __STUBS_RUN__, __STUBS_SIZE__
  wram_copy __RAMCODE_LOAD__, __RAMCODE_RUN__, __RAMCODE_SIZE__
  wram_copy palette, pal_ram, 512
  wram_copy hdma_ramp, hdma_ram, hdma_ramp_end - hdma_ramp
  ldx #.loword(sound_stream)
  jsr sound_upload
  jsr sound_check
  jsr video_setup
  jsr readback_checks
  jsr vxg_setup
  jsr game_setup

  lda #IRQ_LINE
  sta VTIMEL
  stz VTIMEH
  lda #IRQ_DOT
  sta HTIMEL
  stz HTIMEH
  lda #$B1              ; NMI, timer IRQ at dot HTIME of line VTIME, pad auto-read
  sta NMITIMEN
  lda #$0F
  sta INIDISP
  cli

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

; Console registers to their start values, with the display in forced blank.
init_registers:
  lda #$80
  sta INIDISP
  stz NMITIMEN
  stz HDMAEN
  stz MDMAEN
  stz $2101
  stz $2102
  stz $2103
  ldx #$0005            ; $2105-$210C
:
  stz $2100, x
  inx
  cpx #$000D
  bne :-
:
  stz $2100, x          ; $210D-$2114, the scrolls: low byte, then high byte
  stz $2100, x
  inx
  cpx #$0015
  bne :-
  lda #$80
  sta VMAIN
  stz VMADDL
  stz VMADDH
  stz $211A
  lda #$01              ; mode-7 matrix: identity, centre 0
  stz $211B
  sta $211B
  stz $211C
  stz $211C
  stz $211D
  stz $211D
  stz $211E
  sta $211E
  stz $211F
  stz $211F
  stz $2120
  stz $2120
  stz CGADD
  ldx #$0023            ; $2123-$2133
:
  stz $2100, x
  inx
  cpx #$0034
  bne :-
  lda #$30
  sta CGWSEL
  lda #$E0
  sta COLDATA
  lda #$FF
  sta WRIO
  ldx #$0002            ; $4202-$420D
:
  stz $4200, x
  inx
  cpx #$000E
  bne :-
  rts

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

; ---- checks the CPU can make at once ----

self_checks:
  rep #$20
  lda #$1234
  clc
  adc #$5678
  cmp #$68AC
  bne @arith_bad
  sec
  sbc #$68AD
  bcs @arith_bad        ; a borrow leaves the carry clear
  cmp #$FFFF
  bne @arith_bad
  asl a
  bcc @arith_bad
  cmp #$FFFE
  bne @arith_bad
  sep #$20
  check_ok CHK_ARITH
@arith_bad:
  sep #$20

  lda #$FF
  sta WRMPYA
  sta WRMPYB
  nop
  nop
  nop
  nop
  ldx RDMPYL
  cpx #$FE01
  bne :+
  check_ok CHK_MUL
:
  ldx #$1234
  stx WRDIVL
  lda #$10
  sta WRDIVB
  .repeat 8
  nop
  .endrepeat
  ldx RDDIVL
  cpx #$0123
  bne :+
  ldx RDMPYL
  cpx #$0004
  bne :+
  check_ok CHK_DIV
:
  ldx #$1234
  stx WRDIVL
  stz WRDIVB
  .repeat 8
  nop
  .endrepeat
  ldx RDDIVL
  cpx #$FFFF
  bne :+
  ldx RDMPYL
  cpx #$1234
  bne :+
  check_ok CHK_DIV0
:
  ; 16 ROM bytes into work RAM through the work-RAM port, then compared
  ldx #wram_check
  stx WMADDL
  stz WMADDH
  stz DMAP0
  lda #<WMDATA
  sta BBAD0
  ldx #.loword(pattern16)
  stx A1T0L
  lda #^pattern16
  sta A1B0
  ldx #16
  stx DAS0L
  lda #$01
  sta MDMAEN
  ldx #0
:
  lda wram_check, x
  cmp pattern16, x
  bne :+
  inx
  cpx #16
  bne :-
  check_ok CHK_WRAMDMA
:
  rts

; ---- sound ----

; Waits until port 0 reads A. Carry set when it never does.
wait_p0:
  sta tmp
  lda #2
  sta tmo
  ldy #0
@loop:
  lda tmp
  cmp APUIO0
  beq @ok
  dey
  bne @loop
  dec tmo
  bne @loop
  sec
  rts
@ok:
  clc
  rts

next_byte:
  lda (ptr)
  inc ptr
  bne :+
  inc ptr + 1
:
  rts

; Sends the stream at X (bank $00) to the sound CPU's boot loader: wait for $BBAA,
; then blocks announced with a marker on port 0, each byte sent with a counter that
; the sound CPU echoes; a block of length 0 starts the code at its destination.
sound_upload:
  stx ptr
  lda #2
  sta tmo
  ldy #0
@ready:
  lda APUIO0
  cmp #$AA
  bne @not_yet
  lda APUIO1
  cmp #$BB
  beq @go
@not_yet:
  dey
  bne @ready
  dec tmo
  bne @ready
  rts                   ; no sound CPU answered
@go:
  lda #$CC
  sta marker
@block:
  jsr next_byte
  sta len
  jsr next_byte
  sta len + 1
  jsr next_byte
  sta APUIO2
  jsr next_byte
  sta APUIO3
  ldx len
  beq :+
  lda #1
  sta APUIO1
  bra :++
:
  stz APUIO1
:
  lda marker
  sta APUIO0
  jsr wait_p0
  bcs @fail
  ldx len
  beq @done
  stz counter
  jsr next_byte
  sta APUIO1
  stz APUIO0
@byte:
  rep #$20
  dec len
  sep #$20
  beq @last
  jsr next_byte
  pha
  lda counter
  jsr wait_p0
  pla
  bcs @fail
  sta APUIO1
  inc counter
  lda counter
  sta APUIO0
  bra @byte
@last:
  lda counter
  jsr wait_p0
  bcs @fail
  lda counter
  clc
  adc #4
  bne :+
  lda #4
:
  sta marker
  jmp @block
@done:
@fail:
  rts

; The driver reports $5A, $A5 on ports 2 and 3 once it has set the DSP up.
sound_check:
  lda #2
  sta tmo
  ldy #0
@wait:
  lda APUIO2
  cmp #$5A
  bne @no
  lda APUIO3
  cmp #$A5
  beq @yes
@no:
  dey
  bne @wait
  dec tmo
  bne @wait
  bra @out
@yes:
  check_ok CHK_SOUND
@out:
  ldx APUIO2
  stx RES_SOUND
  rts

; ---- picture ----

; DMA dcount bytes from dsrc to VRAM word address dvram, mode dmode ($01, or $09 fixed)
dma_vram:
  lda #$80
  sta VMAIN
  ldx dvram
  stx VMADDL
  lda dmode
  sta DMAP0
  lda #<VMDATAL
  sta BBAD0
  ldx dsrc
  stx A1T0L
  lda dsrc + 2
  sta A1B0
  ldx dcount
  stx DAS0L
  lda #$01
  sta MDMAEN
  rts

.macro vram_dma src, dest, count, mode
  ldx #.loword(src)
  stx dsrc
  lda #^src
  sta dsrc + 2
  ldx #dest
  stx dvram
  ldx #count
  stx dcount
  lda #mode
  sta dmode
  jsr dma_vram
.endmacro

video_setup:
  vram_dma zero_word, $0000, $0000, $09   ; all 64 KiB := 0
  vram_dma bg2_tiles, BG2_TILES, 64, $01
  vram_dma spr_tiles, SPR_TILES, 96, $01  ; sprite tiles 0-2
  vram_dma spr_tiles, SPR_TILES + $100, 64, $01 ; tiles 16-17 (lower half of the 16x16)

  ; BG1 map: empty everywhere but a 16 x 16 window onto the bitmap at column 8, row 6;
  ; the coprocessor numbers its characters down the columns (16 per column).
  rep #$30
  ldx #0
  lda #EMPTY_TILE
:
  sta map_buf, x
  inx
  inx
  cpx #2048
  bne :-
  ldx #0
@bitmap_cell:
  txa
  and #$000F
  clc
  adc #6
  asl a
  asl a
  asl a
  asl a
  asl a
  sta tmp
  txa
  lsr a
  lsr a
  lsr a
  lsr a
  clc
  adc #8
  clc
  adc tmp
  asl a
  tay
  txa
  sta map_buf, y
  inx
  cpx #256
  bne @bitmap_cell
  sep #$20
  vram_dma map_buf, BG1_MAP, 2048, $01

  ; BG2 map: checkerboard of tiles 0 and 1, palette 1
  rep #$30
  ldx #0
@checker_cell:
  txa
  and #$001F
  sta tmp
  txa
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  eor tmp
  and #$0001
  ora #$0400
  pha
  txa
  asl a
  tay
  pla
  sta map_buf, y
  inx
  cpx #1024
  bne @checker_cell
  sep #$20
  vram_dma map_buf, BG2_MAP, 2048, $01

  jsr dma_cgram

  ; sprites: all off-screen but sprite 0 (16x16, static) and sprite 1 (8x8, moving)
  rep #$30
  ldx #0
:
  lda #$F000            ; x 0, y 240
  sta oam_buf, x
  lda #$3000            ; tile 0, priority 3
  sta oam_buf + 2, x
  inx
  inx
  inx
  inx
  cpx #512
  bne :-
  ldx #0
:
  stz oam_buf + 512, x
  inx
  inx
  cpx #32
  bne :-
  sep #$20
  lda #VXG_SPRITE_X
  sta oam_buf
  lda #VXG_SPRITE_Y
  sta oam_buf + 1
  lda #2
  sta oam_buf + 6       ; sprite 1: tile 2
  lda #$02
  sta oam_buf + 512     ; sprite 0 is the large size
  jsr dma_oam

  ; display registers
  lda #$01
  sta BGMODE
  lda #(BG1_MAP >> 8) & $FC
  sta BG1SC
  lda #(BG2_MAP >> 8) & $FC
  sta BG2SC
  lda #BG12NBA_A
  sta BG12NBA
  lda #(SPR_TILES >> 13)
  sta OBSEL
  stz BG1HOFS
  stz BG1HOFS
  stz BG2HOFS
  stz BG2HOFS
  lda #$FF              ; vertical scroll -1: line 1 shows the map's first row
  sta BG1VOFS
  lda #$03
  sta BG1VOFS
  lda #$FF
  sta BG2VOFS
  lda #$03
  sta BG2VOFS
  lda #$20              ; window 1 on BG2
  sta W12SEL
  lda #16
  sta WH0
  lda #47
  sta WH1
  stz WBGLOG
  lda #$02
  sta TMW
  lda #$13              ; BG1, BG2, sprites
  sta TM
  stz TS
  stz CGWSEL
  lda #$22              ; add the fixed colour to BG2 and the backdrop
  sta CGADSUB
  lda #$E0
  sta COLDATA

  ; HDMA channel 1: a blue ramp into the fixed colour, one step every 8 lines
  stz DMAP1
  lda #<COLDATA
  sta BBAD1
  ldx #hdma_ram          ; its work-RAM copy: HDMA also runs while the coprocessor
  stx A1T1L             ; has the ROM
  stz A1B1
  rts

; The whole palette into CGRAM on channel 0 (8-bit A, 16-bit index registers).
dma_cgram:
  stz CGADD
  stz DMAP0
  lda #<CGDATA
  sta BBAD0
  ldx #.loword(palette)
  stx A1T0L
  lda #^palette
  sta A1B0
  ldx #512
  stx DAS0L
  lda #$01
  sta MDMAEN
  rts

dma_oam:
  stz OAMADDL
  stz OAMADDH
  stz DMAP0
  lda #<OAMDATA
  sta BBAD0
  ldx #oam_buf
  stx A1T0L
  stz A1B0
  ldx #544
  stx DAS0L
  lda #$01
  sta MDMAEN
  rts

; Reads back what DMA put into VRAM, CGRAM and OAM.
readback_checks:
  lda #$80
  sta VMAIN
  ldx #BG2_TILES
  stx VMADDL
  lda VMDATALREAD
  cmp #$FF
  bne @vram_bad
  lda VMDATAHREAD
  bne @vram_bad
  ldx #BG2_TILES + 16
  stx VMADDL
  lda VMDATALREAD
  bne @vram_bad
  lda VMDATAHREAD
  cmp #$FF
  bne @vram_bad
  ldx #BG2_TILES + 8
  stx VMADDL
  lda VMDATALREAD
  ora VMDATAHREAD
  bne @vram_bad
  check_ok CHK_VRAM
@vram_bad:

  lda #1
  sta CGADD
  ldx #0
:
  lda CGDATAREAD
  cmp palette + 2, x
  bne @cg_bad
  lda CGDATAREAD
  and #$7F              ; bit 7 of a high byte is open bus
  cmp palette + 3, x
  bne @cg_bad
  inx
  inx
  cpx #14
  bne :-
  check_ok CHK_CGRAM
@cg_bad:

  stz OAMADDL
  stz OAMADDH
  ldx #0
:
  lda OAMDATAREAD
  cmp oam_buf, x
  bne @oam_bad
  inx
  cpx #8
  bne :-
  stz OAMADDL
  lda #1
  sta OAMADDH
  lda OAMDATAREAD
  cmp oam_buf + 512
  bne @oam_bad
  check_ok CHK_OAM
@oam_bad:
  rts

; ---- coprocessor ----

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

update_results:
  ldx RES_NMIS
  beq :+
  check_ok CHK_NMI
:
  ldx RES_IRQS
  beq :+
  check_ok CHK_IRQ
:
  ldx RES_VXGDONE
  beq :+
  check_ok CHK_VXGIRQ
:
  lda short_seen
  bne :+
  ldx gframe
  cpx #2
  bcc :+
  check_ok CHK_GAMEFRAME
:
  ldx #0
:
  lda RES_CHECKS, x
  cmp #1
  bne @not_all
  inx
  cpx #RES_NCHECKS
  bne :-
  lda #1
  sta RES_ALL
  rts
@not_all:
  stz RES_ALL
  rts

unused_vector:
  rti

; ---- work-RAM code ----

; The interrupt vectors lead here, to the same place the coprocessor's vectors lead
; while it has the ROM.
.segment "STUBS"
  jml nmi               ; $00:0108
  jml irq               ; $00:010C

.segment "RAMCODE"

; Runs the coprocessor program at A:X and waits for its end, the CPU in work RAM while
; the coprocessor has the ROM and its RAM.
vxg_run:
  sta VX_PBR
  lda scmr_shadow
  ora #$18
  sta VX_SCMR
  stz VX_SFRL
  stx VX_R15L           ; the high byte starts it
:
  lda VX_SFRL
  and #$20              ; GO
  bne :-
  lda scmr_shadow
  sta VX_SCMR
  rtl

; Both handlers keep every register and run with 8-bit A, 16-bit X and Y and data
; bank $00.
.macro interrupt_enter
  rep #$30
  pha
  phx
  phy
  phb
  sep #$20
  lda #$00
  pha
  plb
.endmacro

.macro interrupt_leave
  rep #$30
  plb
  ply
  plx
  pla
  rti
.endmacro

nmi:
  interrupt_enter
  lda RDNMI

  stz OAMADDL
  stz OAMADDH
  stz DMAP0
  lda #<OAMDATA
  sta BBAD0
  ldx #oam_buf
  stx A1T0L
  stz A1B0
  ldx #544
  stx DAS0L
  lda #$01
  sta MDMAEN
  stz CGADD
  lda #<CGDATA
  sta BBAD0
  ldx #pal_ram
  stx A1T0L
  ldx #512
  stx DAS0L
  lda #$01
  sta MDMAEN

  ; A finished picture (the coprocessor is idle then) goes into the buffer not on
  ; screen, 4 KiB a vertical blank; after its second half the buffers swap.
  lda FRAME_READY
  cmp #$20
  bne @no_picture
  lda #$80
  sta VMAIN
  rep #$20
  lda #BUF_B
  ldx buf
  beq :+
  lda #BUF_A
:
  clc
  adc half
  sta VMADDL
  lda half
  asl a
  adc #VR_BUF0
  sta A1T0L
  sep #$20
  lda #$70
  sta A1B0
  lda #$01
  sta DMAP0
  lda #<VMDATAL
  sta BBAD0
  ldx #$1000
  stx DAS0L
  lda #$01
  sta MDMAEN
  rep #$20
  lda half
  eor #$0800
  sta half
  sep #$20
  bne @no_picture
  lda buf
  eor #1
  sta buf
  clc
  adc #BG12NBA_A
  sta BG12NBA
  stz FRAME_READY
@no_picture:
  ; the line the uploads ended on, counted on past the frame's end: all of them must
  ; end inside vertical blank (lines 225-261)
  lda STAT78
  lda SLHV
  lda OPVCT
  xba
  lda OPVCT
  and #$01
  xba
  rep #$20
  cmp #225
  bcs :+
  adc #262
:
  cmp RES_DMA_LINE
  bcc :+
  sta RES_DMA_LINE
:
  sep #$20

  stz BG2HOFS           ; the timer IRQ shifts the lower part; the top starts unshifted
  stz BG2HOFS
  lda #$02              ; HDMA on from vertical blank: a table started mid-frame would
  sta HDMAEN            ; read whatever its registers pointed at before

  ; sprite 1 moves: x = 7 * frame, y = 160 + frame mod 40
  rep #$20
  inc frame
  lda frame
  sta RES_FRAMES
  sep #$20
  sta WRMPYA
  lda #7
  sta WRMPYB
  nop
  nop
  nop
  nop
  lda RDMPYL
  sta oam_buf + 4
  ldx frame
  stx WRDIVL
  lda #40
  sta WRDIVB
  .repeat 8
  nop
  .endrepeat
  lda RDMPYL
  clc
  adc #160
  sta oam_buf + 5

:
  lda HVBJOY            ; pad auto-read done?
  and #$01
  bne :-
  ldx JOY1L
  stx RES_PAD
  rep #$20
  inc RES_NMIS
  sep #$20

  interrupt_leave

irq:
  interrupt_enter
  lda TIMEUP
  bpl @not_timer
  lda #4
  sta BG2HOFS
  stz BG2HOFS
  rep #$20
  inc RES_IRQS
  sep #$20
@not_timer:
  lda VX_SFRH           ; reading it acknowledges the coprocessor
  bpl @not_vxg
  rep #$20
  inc RES_VXGDONE
  sep #$20
@not_vxg:
  interrupt_leave

; ---- data ----

.segment "RODATA"
zero_word:
  .word 0
pattern16:
  .byte $00, $01, $02, $04, $08, $10, $20, $40, $80, $FF, $55, $AA, $12, $34, $56, $78

; 4-bit tiles: colour 1 (plane 0 set) and colour 2 (plane 1 set)
bg2_tiles:
  .repeat 8
  .byte $FF, $00
  .endrepeat
  .res 16, 0
  .repeat 8
  .byte $00, $FF
  .endrepeat
  .res 16, 0
spr_tiles:
  .repeat 3
  .repeat 8
  .byte $FF, $00
  .endrepeat
  .res 16, 0
  .endrepeat

.macro rgb r, g, b
  .word (r) | ((g) << 5) | ((b) << 10)
.endmacro
palette:
  rgb 3, 3, 3           ; backdrop
  rgb 31, 0, 0          ; cube faces 1-6
  rgb 0, 31, 0
  rgb 0, 0, 31
  rgb 31, 31, 0
  rgb 31, 0, 31
  rgb 0, 31, 31
  rgb 31, 31, 31
  .res 2 * 8, 0
  rgb 0, 0, 0           ; palette 1: BG2
  rgb 4, 4, 4
  rgb 8, 8, 8
  .res 2 * 13, 0
  .res 2 * 96, 0
  rgb 0, 0, 0           ; sprite palette 0
  rgb 31, 16, 0
  .res 2 * 126, 0

  .assert * - palette = 512, error, "palette is 256 colours"

hdma_ramp:
  .repeat 28, K
  .byte 8, $80 | K
  .endrepeat
  .byte 0
hdma_ramp_end:


; The cartridge header: the extended part from $FFB0, then title, mapping, cartridge
; type, sizes, region and version; the checksum and its complement are filled in after
; linking.
.segment "HEADER"
  .byte "VT"                    ; $FFB0 maker code
  .byte "VTRT"                  ; $FFB2 game code
  .res 7, 0                     ; $FFB6 reserved
  .byte $06                     ; $FFBD coprocessor RAM: 64 KiB (1 KiB << 6)
  .byte $00                     ; $FFBE special version
  .byte $00                     ; $FFBF cartridge subtype
  .byte "VTR2 TEST CARTRIDGE  " ; $FFC0 title, 21 bytes
  .byte $20                     ; $FFD5 mapping: 32 KiB banks, slow ROM
  .byte $15                     ; $FFD6 ROM, coprocessor (VXG), its RAM and a battery
  .byte $07                     ; $FFD7 ROM size: 128 KiB (1 KiB << 7)
  .byte $00                     ; $FFD8 cartridge RAM: none besides the coprocessor's
  .byte $01                     ; $FFD9 region
  .byte $33                     ; $FFDA the extended header is present
  .byte $00                     ; $FFDB version
  .word $FFFF                   ; $FFDC checksum complement
  .word $0000                   ; $FFDE checksum
  .assert * = $FFE0, error, "header ends at $FFE0"

.segment "VECTORS"
  .word 0, 0                    ; $FFE0
  .word unused_vector           ; COP
  .word unused_vector           ; BRK
  .word unused_vector           ; ABORT
  .word $0108                   ; NMI: its work-RAM entry
  .word 0
  .word $010C                   ; IRQ: its work-RAM entry
  .word 0, 0
  .word unused_vector           ; COP (emulation)
  .word 0
  .word unused_vector           ; ABORT (emulation)
  .word unused_vector           ; NMI (emulation)
  .word reset                   ; RESET
  .word unused_vector           ; IRQ/BRK (emulation)
