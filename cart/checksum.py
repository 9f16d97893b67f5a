#!/usr/bin/env python3
"""Fills in the cartridge header's checksum and complement: the 16-bit sum of every
byte of the image, counted with the complement $FFFF and the checksum $0000 in place."""
import os
import sys

HEADER = 0x7FC0  # $00:FFC0 in an image of 32 KiB banks


def main(path):
    with open(path, "rb") as f:
        rom = bytearray(f.read())
    size = len(rom)
    if size < 0x8000 or size & (size - 1):
        sys.exit(f"{path}: {size} bytes is not a power of two of at least 32 KiB")
    rom[HEADER + 0x1C:HEADER + 0x20] = b"\xff\xff\x00\x00"
    total = sum(rom) & 0xFFFF
    rom[HEADER + 0x1C:HEADER + 0x1E] = (total ^ 0xFFFF).to_bytes(2, "little")
    rom[HEADER + 0x1E:HEADER + 0x20] = total.to_bytes(2, "little")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(rom)
    os.replace(tmp, path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: checksum.py IMAGE")
    main(sys.argv[1])
