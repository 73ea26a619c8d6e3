#!/usr/bin/env python3
"""Makes the golden files of the file tests.

pattern_8a01.cfg: the configuration file of a model whose records hold the
byte (offset * 31 + 7) & 0xFF at each file offset 4..523, saved while the
module answered 0x8A01. The CRC is the reflected CRC-32 with the register
left uninverted, that is the complement of zlib's crc32.

map_*.txt: the parameter maps, written by hand as UTF-8 with LF line ends in
map_*.utf8, turned into Windows-1251 with CR LF line ends.
"""
import pathlib
import struct
import zlib

here = pathlib.Path(__file__).resolve().parent

body = struct.pack("<HH", 0x8A01, 0x0100) + bytes((o * 31 + 7) & 0xFF for o in range(4, 524))
crc = (~zlib.crc32(body)) & 0xFFFFFFFF
(here / "pattern_8a01.cfg").write_bytes(body + struct.pack("<I", crc))

for source in sorted(here.glob("map_*.utf8")):
    text = source.read_text(encoding="utf-8")
    source.with_suffix(".txt").write_bytes(text.replace("\n", "\r\n").encode("cp1251"))
