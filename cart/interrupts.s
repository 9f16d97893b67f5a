; What runs from work RAM: the interrupt entries the vectors lead to, both interrupt
; handlers, and the wait on the coprocessor. Stored in ROM bank 0, copied at boot; while
; the coprocessor has the ROM and its RAM the CPU runs only this.
.p816
.smart +
.include "kovix.inc"
.include "layout.inc"
.include "wram.inc"

.export vxg_run, oam_upload

; The interrupt vectors lead here, to the same place the coprocessor's vectors lead
; while it has the ROM.
.segment "STUBS"
  jml nmi               ; $00:0108
  jml irq               ; $00:010C

.segment "RAMCODE"
.a8
.i16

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

; The sprite table from its buffer by DMA on channel 0: in the NMI, and once at boot
; (in forced blank) from ROM code, which can call it here since it is copied by then.
oam_upload:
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

nmi:
  interrupt_enter
  lda RDNMI

  jsr oam_upload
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
