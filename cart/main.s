; Test cartridge: boots like the game's cartridge (native mode from the reset
; vector), checks the CPU-side units it can check itself into a result block in work
; RAM, uploads a sound driver, and shows a mode-1 scene (a coprocessor bitmap of a
; spinning cube on BG1, a checkerboard on BG2 with a window and colour math fed by HDMA,
; sprites) with DMA, HDMA, the H/V timer IRQ, the NMI, the pad auto-read and the
; multiply/divide unit all in use.
;
; It keeps game frames the way the game does: the game loop (game.s) moves the cube
; (an object record in the object pool, its tilt in the blended byte window), writes
; the tick byte, has the coprocessor draw the picture, and marks it finished in
; frame_ready; the NMI then uploads it into the VRAM buffer not on screen over two
; vertical blanks and swaps the buffers through BG12NBA. Every LONG_EVERY game frames
; one runs long, long enough for the pace boost to start.
;
; It keeps to what the console allows: VRAM, CGRAM and OAM are written in forced blank
; or vertical blank only, and while the coprocessor runs the CPU stays in work RAM (the
; wait on its GO flag and both interrupt handlers, interrupts.s, run there, and the DMA
; and HDMA they start read work RAM only).
.p816
.smart +
.include "kovix.inc"
.include "layout.inc"
.include "wram.inc"

.import sound_stream, game_loop, game_setup, vxg_setup, oam_upload
.import __RAMCODE_LOAD__, __RAMCODE_RUN__, __RAMCODE_SIZE__
.import __STUBS_LOAD__, __STUBS_RUN__, __STUBS_SIZE__
.export update_results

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
  jmp game_loop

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
  jsr oam_upload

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

; ---- results ----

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
