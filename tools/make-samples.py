#!/usr/bin/env python3
"""Writes the sample folder samples/: small MP3 files with ID3v1 tags, so that a first start of
Tavrel has something to list.

Each file is a few silent MPEG-1 Layer III frames followed by a 128-byte ID3v1 tag (or no tag).
Tag texts are code page 932, as the program reads them. Running it again rewrites the same files
byte for byte.

usage: tools/make-samples.py [FOLDER]     (default: samples/ beside tools/)
"""
import os
import sys

# MPEG-1 Layer III, no CRC, 32 kbit/s, 48 kHz, no padding, mono, original:
# 144 * 32000 / 48000 = 96 bytes per frame. A frame whose side information is all zero has no
# main data and decodes to 1152 samples of silence.
FRAME_HEADER = bytes([0xFF, 0xFB, 0x14, 0xC4])
FRAME = FRAME_HEADER + bytes(96 - len(FRAME_HEADER))
FRAMES_PER_FILE = 4


def field(text, length):
    data = text.encode("cp932")
    if len(data) > length:
        raise ValueError("%r is %d bytes, the field holds %d" % (text, len(data), length))
    return data + bytes(length - len(data))


def id3v1(title, artist, album, year, comment, genre, track=None):
    """The 128-byte tag; with a track number it is an ID3v1.1 tag (28-byte comment)."""
    tag = b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4)
    if track is None:
        tag += field(comment, 30)
    else:
        tag += field(comment, 28) + bytes([0, track])
    tag += bytes([genre])
    assert len(tag) == 128
    return tag


# (path inside the folder, tag or None). Every file stands in a sub-folder: the tree shows the
# root's folders, and a folder's files are listed when its node is selected.
SAMPLES = [
    ("スタジオ録音/01 朝の散歩.mp3",
     id3v1("朝の散歩", "みどり楽団", "季節の小品集", "2001", "ピアノ独奏", 146, track=1)),
    ("スタジオ録音/02 夜の港.mp3",
     id3v1("夜の港", "みどり楽団", "季節の小品集", "2001", "ギターとチェロ", 146, track=2)),
    # ソ and 表 end in the byte 0x5C, which must never be taken for a path delimiter.
    ("スタジオ録音/03 ソナタ.mp3",
     id3v1("ソナタ第一番", "みどり楽団", "季節の小品集", "2001", "表題のない曲", 32, track=3)),
    ("スタジオ録音/morning-light.mp3",
     id3v1("Morning Light", "The Quiet Hours", "Sample Tones", "1999",
           "ID3v1.0 tag: a 30-byte comment", 26)),
    ("スタジオ録音/EVENING-TIDE.MP3",
     id3v1("Evening Tide", "The Quiet Hours", "Sample Tones", "1999", "upper-case name", 26,
           track=12)),
    ("スタジオ録音/タグなし.mp3", None),
    ("ライブ録音/01 開演.mp3",
     id3v1("開演", "星野カルテット", "ライブ録音 1998", "1998", "拍手のみ", 250, track=1)),
    ("ライブ録音/02 アンコール.mp3",
     id3v1("アンコール", "星野カルテット", "ライブ録音 1998", "1998", "", 250, track=2)),
    ("ライブ録音/interlude.mp3",
     id3v1("   Interlude", "Hoshino Quartet", "Live 1998", "1998", "leading blanks kept", 255)),
]


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = argv[1] if len(argv) > 1 else os.path.join(root, "samples")
    for name, tag in SAMPLES:
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(FRAME * FRAMES_PER_FILE)
            if tag is not None:
                f.write(tag)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
