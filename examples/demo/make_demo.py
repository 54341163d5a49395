#!/usr/bin/env python3
"""Writes demo.cue, the small show the README opens: sound cues, a control cue and an OSC cue.

Records are built field by field at their file offsets (416 bytes each, little-endian,
length-prefixed Windows-1252 strings)."""
import struct

def record(name, file, kind="2", level=80, mix=0, advance="0", autoplay="0", action="0",
           hotkey=0, text_color=0, back_color=0xF0F0F0, auto_fade=30):
    b = bytearray(416)
    def s(off, cap, text):
        data = text.encode("cp1252")[:cap]
        b[off] = len(data)
        b[off + 1:off + 1 + len(data)] = data
    def i32(off, v): b[off:off + 4] = struct.pack("<i", v)
    def i16(off, v): b[off:off + 2] = struct.pack("<h", v)
    s(0, 120, name); s(121, 120, file)
    for off in (244, 248, 252, 256): i32(off, level)
    i32(260, mix); s(264, 1, "0"); i32(268, auto_fade); i32(292, -20)
    s(300, 2, kind); s(303, 2, advance); s(306, 1, autoplay)
    i32(308, text_color); i32(312, back_color); i32(328, 0); i32(332, hotkey); i32(336, 80)
    s(340, 1, "1"); s(342, 1, action); s(344, 1, "1"); s(346, 1, "0")
    i16(360, 100); i16(362, 100); i32(368, -1)
    return bytes(b)

cues = [
    record("S1-Preshow tone", "01 Preshow.wav", mix=20, advance="1"),
    record("S2-Welcome announcement", "02 Welcome.wav"),
    record("S3-Thunder", "03 Thunder.wav", hotkey=1),
    record("C1-Fade the thunder", "3", action="3", mix=30, text_color=0xF0CAA6),
    record("S4-Bell", "04 Bell.wav"),
    record("S5-Interval announcement", "05 Interval.wav"),
    record("C2-Tell the console", "/nvsound/scene 3", kind="9"),
]
with open("demo.cue", "wb") as f:
    for c in cues:
        f.write(c)
