; Test cartridge: boots like the game's cartridge (native mode from the reset
; vector), checks the CPU-side units it can check itself into a result block in work
; RAM, uploads a sound driver, and every frame shows a mode-1 scene (a coprocessor
; bitmap of a spinning cube on BG1, a checkerboard on BG2 with a window and colour
; math fed by HDMA, sprites) with DMA, HDMA, the H/V timer IRQ, the NMI, the pad
; auto-read and the multiply/divide unit all in use.
.p816
.smart +
.include "kovix.inc"
.include "layout.inc"

.import vxg_main, sound_stream

; direct page (work RAM $0000-$00FF)
frame_flag = $00
frame      = $02
vxg_busy   = $04
vxg_ready  = $05
show       = $06        ; bitmap on screen: 0 or 1
half       = $07        ; which half of it the next NMI uploads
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

oam_buf    = $0200      ; 544 bytes
map_buf    = $1200      ; 2048 bytes, a tilemap under construction
wram_check = $1100      ; 16 bytes moved by DMA through the work-RAM port

BUF_TILES  = $2000      ; VRAM word address of BG1's characters: the coprocessor bitmap
BG2_TILES  = $4000
SPR_TILES  = $6000
BG1_MAP    = $0000
BG2_MAP    = $0800
EMPTY_TILE = $0100      ; past the bitmap's 256 characters, all zero

.macro check_ok n
  lda #1
  sta RES_CHECKS + (n)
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
  lda #$80
  sta INIDISP
  stz NMITIMEN
  stz HDMAEN

  ; work RAM $0000-$1FFF := 0 through the work-RAM port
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
  ldx #$2000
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
  ldx #.loword(sound_stream)
  jsr sound_upload
  jsr sound_check
  jsr video_setup
  jsr readback_checks
  jsr vxg_setup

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

main_loop:
  wai
  lda frame_flag
  beq main_loop
  stz frame_flag
  rep #$20
  inc frame
  lda frame
  sta RES_FRAMES
  sep #$20

  ; sprite 1 moves: x = 7 * frame, y = 160 + frame mod 40
  lda frame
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

  lda vxg_busy
  ora vxg_ready
  bne :+
  jsr vxg_start
:
  jsr update_results
  bra main_loop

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
  lda #((BG2_TILES >> 12) << 4) | (BUF_TILES >> 12)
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
  ldx #.loword(hdma_ramp)
  stx A1T1L
  lda #^hdma_ramp
  sta A1B1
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
  lda #$01
  sta VX_SCMR           ; 4 bitplanes, 128 lines
  rep #$20
  lda #64
  sta f:$700000 + VR_CENTRE_X
  sta f:$700000 + VR_CENTRE_Y
  lda #0
  sta f:$700000 + VR_RUNS
  sep #$20
  rts

; Starts a picture into the bitmap that is not on screen.
vxg_start:
  lda #1
  sta vxg_busy
  rep #$20
  lda frame
  and #$00FF
  sta f:$700000 + VR_ANGLE
  lsr a
  clc
  adc #$10
  and #$00FF
  sta f:$700000 + VR_TILT
  sep #$20
  lda show
  bne @into0
  lda #VR_SCBR1
  sta VX_SCBR
  ldx #VR_BUF1
  bra :+
@into0:
  lda #VR_SCBR0
  sta VX_SCBR
  ldx #VR_BUF0
:
  rep #$20
  txa
  sta f:$700000 + VR_BUFADDR
  sep #$20
  lda #$01              ; program bank of the coprocessor code
  sta VX_PBR
  lda #<vxg_main
  sta VX_R15L
  lda #>vxg_main
  sta VX_R15H           ; go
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

; ---- interrupts ----

; Both handlers keep every register and run with 8-bit A and data bank $00.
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

  lda half
  bne @upload
  lda vxg_ready         ; a finished picture goes on screen from its first half
  beq @upload
  stz vxg_ready
  lda show
  eor #1
  sta show
@upload:
  jsr dma_oam
  jsr dma_cgram

  ; half of the bitmap on screen: 4 KiB from coprocessor RAM into BG1's characters
  lda #$70
  sta dsrc + 2
  ldx #VR_BUF0
  lda show
  beq :+
  ldx #VR_BUF1
:
  stx dsrc
  ldx #BUF_TILES
  stx dvram
  lda half
  beq :+
  rep #$20
  lda dsrc
  clc
  adc #$1000
  sta dsrc
  lda dvram
  clc
  adc #$0800
  sta dvram
  sep #$20
:
  ldx #$1000
  stx dcount
  lda #$01
  sta dmode
  jsr dma_vram
  lda half
  eor #1
  sta half

  stz BG2HOFS           ; the timer IRQ shifts the lower part; the top starts unshifted
  stz BG2HOFS
  lda #$02              ; HDMA on from vertical blank: a table started mid-frame would
  sta HDMAEN            ; read whatever its registers pointed at before

:
  lda HVBJOY            ; pad auto-read done?
  and #$01
  bne :-
  ldx JOY1L
  stx RES_PAD
  rep #$20
  inc RES_NMIS
  sep #$20
  lda #1
  sta frame_flag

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
  stz vxg_busy
  lda #1
  sta vxg_ready
  rep #$20
  inc RES_VXGDONE
  lda f:$700000 + VR_CHECK
  cmp #$1800
  sep #$20
  bne @not_vxg
  check_ok CHK_VXG
@not_vxg:
  interrupt_leave

unused_vector:
  rti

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

.segment "VECTORS"
  .word 0, 0                    ; $FFE0
  .word unused_vector           ; COP
  .word unused_vector           ; BRK
  .word unused_vector           ; ABORT
  .word nmi                     ; NMI
  .word 0
  .word irq                     ; IRQ
  .word 0, 0
  .word unused_vector           ; COP (emulation)
  .word 0
  .word unused_vector           ; ABORT (emulation)
  .word unused_vector           ; NMI (emulation)
  .word reset                   ; RESET
  .word unused_vector           ; IRQ/BRK (emulation)
