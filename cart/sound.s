; The sound CPU's side: a small driver and its sample, as one upload stream in the
; boot loader's block format {length, destination, bytes}, ended by a block of
; length 0 whose destination is where the driver starts.
.include "spc.inc"
.export sound_stream

DRIVER  = $0200
DIR     = $0300         ; sample directory (page 3)
SAMPLE  = $0400
ECHO    = $60           ; echo buffer page ($6000, 4 KiB with delay 2)

.segment "RODATA"
sound_stream:
  .word driver_end - driver_start, DRIVER
driver_start:
.org DRIVER
driver:
  s_mov_x_i 0
next_pair:
  s_mov_a_absx dsp_table
  s_cmp_a_i $FF
  s_beq ready
  s_mov_d_a $F2
  s_inc_x
  s_mov_a_absx dsp_table
  s_mov_d_a $F3
  s_inc_x
  s_bra next_pair
ready:
  s_mov_d_i $F6, $5A      ; ports 2 and 3: the driver runs
  s_mov_d_i $F7, $A5
idle:
  s_bra idle

; DSP register, value; ends with $FF
dsp_table:
  .byte $6C, $20          ; echo writes off while the echo unit is set up
  .byte $0C, $7F, $1C, $7F ; main volume
  .byte $2C, $30, $3C, $30 ; echo volume
  .byte $5D, >DIR
  .byte $6D, ECHO, $7D, $02 ; echo buffer and delay
  .byte $0D, $40          ; echo feedback
  .byte $0F, $7F          ; FIR: straight through
  .byte $4D, $01          ; voice 0 feeds the echo
  .byte $00, $60, $01, $60 ; voice 0 volume
  .byte $02, $00, $03, $08 ; pitch $0800: the 16-sample loop at 1 kHz
  .byte $04, $00          ; source 0
  .byte $05, $8F          ; envelope: instant attack, decay rate 0 ...
  .byte $06, $A0          ; ... to sustain level 5, held
  .byte $6C, $00          ; unmute, echo writes on
  .byte $4C, $01          ; key on voice 0
  .byte $FF
.reloc
driver_end:

  .word dir_end - dir_start, DIR
dir_start:
  .word SAMPLE, SAMPLE    ; start and loop point of source 0
dir_end:

  ; one looping BRR block: a 16-sample sine, shift 12, filter 0, loop + end
  .word 9, SAMPLE
  .byte $C3
  .byte $03, $56, $76, $53, $0D, $BA, $9A, $BD

  .word 0, DRIVER
