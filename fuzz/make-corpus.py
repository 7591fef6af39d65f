#!/usr/bin/env python3
"""Writes the seed corpus of the engine's fuzz target into fuzz/corpus (see EngineFuzzer.cpp for
the header's layout): small texts for each rule, and texts at the edges of the 64 KiB blocks."""
import pathlib

BLOCK = 65536
folder = pathlib.Path(__file__).resolve().parent / "corpus"


def seed(name, text, separator=b",", whole_file=False, reads=(), copies_bits=0):
    flags = int(whole_file) | len(separator) << 1 | copies_bits << 3
    header = bytes([flags]) + separator + bytes([len(reads)]) + bytes(reads)
    (folder / name).write_bytes(header + text)


def rows(count, width):
    return b"".join(b"r%d,%s, x\n" % (i, b"w" * (i * 7 % width)) for i in range(count))


folder.mkdir(exist_ok=True)
for old in folder.iterdir():
    old.unlink()

seed("empty-file", b"")
seed("empty-file-whole", b"", b"|", whole_file=True)
seed("one-line", b"abc,de")
seed("ragged", b"id,name\nx,Lee, Ann\n", b"|")
seed("cr-lf", b"a,b\r\ncc,d\r\n", reads=(0, 1, 2))
seed("empty-lines", b"\n\na,b\n\n\nc\n\n", b" : ")
seed("only-line-feeds", b"\n\n\n", whole_file=True)
seed("comma-space", b"a, b,  c, ,d\n, \n ,\n", b"")
seed("quotes-and-bytes", b'"a, b",c\n\xef\xbb\xbfk\xe9,v\n\t,\x00\n', b"||")
seed("wide-fields", b"0123456789abcdefghij,k\n,\n, \n1,2,3,4\nshort", reads=(15, 16, 17))
seed("read-sizes", b"ab, cd,e\nfgh,, i\n,j, k", b"|", reads=(0, 1, 2, 3, 4, 5, 6))

# Texts around one block: the last line feed just before, at and after the block's end.
for size in (BLOCK - 1, BLOCK, BLOCK + 1):
    text = rows(4000, 40)
    cut = text.rfind(b"\n", 0, size - 1) + 1
    text = text[:cut] + b"e" * (size - 1 - cut) + b"\n" + b"tail,t\n"
    seed("block-edge-%d" % size, text, reads=(200, 191))
seed("block-exactly-full-whole", rows(4000, 30)[:BLOCK], b"|", whole_file=True)
seed("two-blocks", rows(3300, 25)[: BLOCK + 9000], b" | ", reads=(250, 255))
seed("two-blocks-whole", rows(3300, 25)[: BLOCK + 9000], b"|", whole_file=True, reads=(200,))

# Lines longer than a block: alone, in the middle, at the end with and without a line feed.
long_line = b",".join(b"f%d%s" % (i, b"z" * (i % 23)) for i in range(6000))[: BLOCK + 100]
seed("long-line-final", long_line)
seed("long-line-final-lf", long_line + b"\n", b"|")
seed("long-line-between", b"a,b\n" + long_line + b"\nc,d\ne\n", reads=(220, 3))
seed("long-line-whole", b"a,b\n" + long_line + b"\nc,d", b"|", whole_file=True)

# A short text repeated: 4**(bits - 25) copies (see copiesOf).
seed("repeated-to-a-block", b"ab,c\nd, e\nfg,,\n", copies_bits=31)
seed("repeated-long-line", b"abc,defgh,ijklmnopq,", b"|", copies_bits=31)
seed("repeated-whole", b"x,yy\r\nzzz, w\r\n", b"|", whole_file=True, copies_bits=30)

# The standard CSV reading: quoted line feeds and doubled quotes, a byte-order mark, a quote left
# open, a quoted field starting right after a read's edge, quoted records across a block's edge.
seed("csv-quoted", b'id,"a\nb",c\r\n"x ""y"" z",w\n', b"|", copies_bits=31)
seed("csv-byte-order-mark", b'\xef\xbb\xbf"h",i\n1,2\n', whole_file=True)
seed("csv-unterminated", b'a,b\n"c,d\ne\n')
seed("csv-quote-after-read-edge", b'ab,"c\nd",e\nf"g,h\n', reads=(2, 0))
seed("csv-quoted-block-edge", (b'"a\nb",cc\n' * 22000)[: 3 * BLOCK], b" ", reads=(255,))
