#!/usr/bin/env python3
"""Writes the seed corpora of the engine's fuzz targets anew: fuzz/corpus-blocks for the block edges
target (see BlockEdgeFuzzer.cpp for the header's layout), small texts for each rule and texts at the
edges of the 64 KiB blocks; fuzz/corpus-options for the options target (see OptionsFuzzer.cpp),
small texts under each reading and layout option; fuzz/corpus-roundtrip for the layouts there and
back (see RoundTripFuzzer.cpp), record layouts under code pages, units and row ends."""
import pathlib

BLOCK = 65536
here = pathlib.Path(__file__).resolve().parent


def fresh(name):
    folder = here / name
    folder.mkdir(exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    return folder


folder = fresh("corpus-blocks")


def seed(name, text, separator=b",", whole_file=False, reads=(), copies_bits=0):
    flags = int(whole_file) | len(separator) << 1 | copies_bits << 3
    header = bytes([flags]) + separator + bytes([len(reads)]) + bytes(reads)
    (folder / name).write_bytes(header + text)


def rows(count, width):
    return b"".join(b"r%d,%s, x\n" % (i, b"w" * (i * 7 % width)) for i in range(count))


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

options_folder = fresh("corpus-options")
CSV, WHOLE_FILE, LF, TWO_THREADS, CHARS, DISPLAY, GIVEN, TRUNCATE = 1, 2, 4, 8, 16, 32, 64, 128
COMMA, SEMICOLON, TAB, BLANK = 0, 1, 2, 3


def options_seed(name, text, flags=0, delimiter=COMMA, separator=b"|", right=(), widths=(), reads=()):
    columns = sum(1 << (column - 1) for column in right)
    counts = len(separator) | max(len(widths) - 1, 0) << 2 | len(reads) << 5
    header = bytes([flags, delimiter, columns, counts]) + separator + bytes(w - 1 for w in widths)
    (options_folder / name).write_bytes(header + bytes(r - 1 for r in reads) + text)


options_seed("classic", b"id,name\n7,Lee, Ann\n\nx", separator=b" ")
options_seed("classic-blank-delimiter", b"a  b c\n\nd\r\n", LF | TWO_THREADS, BLANK)
options_seed("classic-given-widths", b"ab,c\nd, ef", GIVEN, widths=(3, 2), right=(2,))
options_seed("empty-csv", b"", CSV)
options_seed("csv-quoted", b'id,"a\nb",c\r\n"x ""y"" z",w\n', CSV, reads=(3, 1))
options_seed("csv-line-breaks", b'"a\r\nb",c\rd\n\n"",\n', CSV | WHOLE_FILE | LF)
options_seed("csv-byte-order-mark", b'\xef\xbb\xbf"h",i\n1,2\n', CSV | CHARS, reads=(1, 2))
options_seed("csv-unterminated", b'a,b\n"c,d\ne\n', CSV | TWO_THREADS)
options_seed("csv-semicolon", b"date;text;amount\n02.01.;Rent, Jan;1.450,00\n", CSV | WHOLE_FILE, SEMICOLON)
options_seed("csv-tab-chars", "city\tcode\nT\u014dky\u014d\t13\n\u6771\u4eac\t13\n".encode(), CSV | CHARS, TAB)
options_seed("csv-display-right", "item,price\nTea,3.5\n\u6771\u4eac,12.25\ne\u0301,1\n".encode(),
             CSV | DISPLAY, right=(2,), reads=(2,))
options_seed("csv-widths-too-wide", b"id,name\n7,Alexandra\n", CSV | GIVEN, widths=(4, 6))
options_seed("csv-widths-surplus", b"a,b\nc,d,e\n", CSV | GIVEN, widths=(1, 1))
options_seed("csv-truncate-bytes", b"ab,x\n\xd8\xa7\xd9\x84,y\n", CSV | GIVEN | TRUNCATE, widths=(3, 1))
options_seed("csv-truncate-display", "\u6771\u4eac,e\u0301x\n".encode(), CSV | DISPLAY | GIVEN | TRUNCATE,
             widths=(3, 1), right=(1,))
options_seed("invalid-bytes-chars", b"\xff\xe3\x81,\xed\xa0\x80\n\xc3", CSV | CHARS, separator=b"")
options_seed("delimiter-inside-characters", b"\xd8\xa7,\xd8\xa7\xd8\n", CSV | CHARS, 0xA7)
options_seed("csv-first-character-ef", "\uff71,x\nab,y\n".encode(), CSV | CHARS)
# A closing quote between the bytes of a character: the field as written holds the character whole.
options_seed("csv-quote-inside-character", b'"\xc9"\x87,x\nab,y\n', CSV | CHARS)

roundtrip_folder = fresh("corpus-roundtrip")
# byte 0
STANDARD, HEADER, UNIT_CHARS, UNIT_DISPLAY, EOL_LF, EOL_NONE, IGNORE, REPLACE = 1, 2, 4, 8, 16, 32, 64, 128
# byte 1: encodings, delimiters and the input's own marks
UTF8, LATIN1, LATIN9, CP1252, CP437, IBM037 = range(6)
DELIMITER_SEMICOLON, DELIMITER_TAB, DELIMITER_BLANK = 8, 16, 24
BOM, CRLF, TWO_THREADS = 32, 64, 128
PADS = [" ", "0", "*", "_", ".", "\u00b7", "x", "\u00e9"]
NAMES = ["id", "Name", "citt\u00e0", "Amount", "x y", "N2", "\u00c4rger", "Preis \u20ac"]
AS_IS, UPPER, LOWER, NAMELESS = 0, 1, 2, 3


# Typed fields (see TypedLayout.h): a type's two bytes after each field's own two.
SIGNS = ["minus", "leading", "trailing", "zoned", "zoned-ascii", "zoned-leading", "none"]
FORMATS = ["YYYYMMDD", "YYMMDD", "DDMMYYYY", "YYDDD", "YYYY-MM-DD", "HHmmss", "YYYYMMDDHHmmss", "HHmm"]
POINTS = {None: 0, ".": 1, ",": 2}
ROUNDING = {"error": 0, "half-up": 1, "half-even": 2}
EMPTY = {"default": 0, "zero": 1, "blank": 2, "error": 3}
CONSTANTS = ["", "D", "01", "HDR", "\u00e9", "\u6771", " x ", "0"]
PLAIN = bytes([0, 0])


def number(sign="minus", scale=0, point=None, decimal=".", rounding="error", empty="default", as_is=False):
    kind = 1 | SIGNS.index(sign) << 2 | scale << 5 | as_is << 7
    return bytes([kind, POINTS[point] | (decimal == ",") << 2 | ROUNDING[rounding] << 3 | EMPTY[empty] << 5])


def date(format, inputs=0, empty="default", as_is=False):
    return bytes([2 | FORMATS.index(format) << 2 | inputs << 5 | as_is << 7, EMPTY[empty] << 5])


def constant(value):
    return bytes([3 | CONSTANTS.index(value) << 2, 0])


def cased(case):
    return bytes([case << 2, 0])


def layout_field(length, gap=0, right=False, cut=False, pad=" ", name="id", case=AS_IS, typed=b""):
    form = (length - 1) | gap << 4 | right << 6 | cut << 7
    return bytes([form, PADS.index(pad) | NAMES.index(name) << 3 | case << 6]) + typed


def roundtrip_seed(name, text, flags=0, choices=0, fields=(), first_name=0, backwards=False):
    typed = any(len(field) > 2 for field in fields)
    shape = (len(fields) - 1) | first_name << 3 | backwards << 6 | typed << 7
    header = bytes([flags, choices, shape]) + b"".join(field + (PLAIN if typed and len(field) == 2 else b"")
                                                       for field in fields)
    (roundtrip_folder / name).write_bytes(header + (text if isinstance(text, bytes) else text.encode()))


def made_date(pattern, year, month, day=1, hour=0, minute=0, second=0):
    """A date cell's bytes: the pattern's index among the field's inputs, then each part's byte."""
    return bytes([pattern, year - 1950, month - 1, day - 1, hour, minute, second])


orders = [layout_field(5, right=True, pad="0"), layout_field(10, cut=True, name="Name"),
          layout_field(8, right=True, pad="0", name="Amount")]
roundtrip_seed("orders-header", "7,Lee,Leeds,-12.5,,\n42,Alexandra Smith,York,300,,\n-3,x,,+5,,\n", STANDARD | HEADER, 0, orders)
roundtrip_seed("orders-classic-ebcdic", "7,Lee\n42,Alexandra Smith\n", EOL_NONE, IBM037,
               [layout_field(5, right=True, pad="0"), layout_field(10, cut=True, name="Name", case=UPPER)])
roundtrip_seed("names-letter-case", "1;Caf\u00e9;K\u00f6ln;2,50;;\n2;Th\u00e9;;3;;\n", STANDARD | HEADER | UNIT_CHARS,
               LATIN9 | DELIMITER_SEMICOLON | BOM | CRLF,
               [layout_field(3, name="id", case=UPPER), layout_field(6, 1, name="Name", case=LOWER),
                layout_field(4, right=True, pad="*", name="Amount"), layout_field(2, pad=".", case=NAMELESS)])
roundtrip_seed("cp1252-replace", "\u20ac 5,caf\u00e9,\u4e2d\n", REPLACE | EOL_LF, CP1252,
               [layout_field(4, cut=True), layout_field(6, pad="_"), layout_field(2, pad="x")])
roundtrip_seed("latin1-unmappable", "\u20ac,a\n", 0, LATIN1, [layout_field(3), layout_field(2)])
roundtrip_seed("cp437-display", "\u00e9t\u00e9,1\n\u00b5,22\n", UNIT_DISPLAY | IGNORE, CP437 | TWO_THREADS,
               [layout_field(4, pad="\u00b7"), layout_field(3, right=True, pad="0")])
roundtrip_seed("display-wide", "\u6771\u4eac\te\u0301x\t3\n\u6771\t\t\n", STANDARD | UNIT_DISPLAY, DELIMITER_TAB,
               [layout_field(3, cut=True, right=True), layout_field(2, 2, pad="\u00e9"), layout_field(1)],
               backwards=True)
roundtrip_seed("quoted-breaks", '"a\r\nb",c\n"x ""y"" z",\n,"-0"\n', STANDARD | EOL_NONE, 0,
               [layout_field(9), layout_field(3, right=True, pad="0")])
roundtrip_seed("blank-delimiter", "a b  c\n\nd\n", HEADER | IGNORE, DELIMITER_BLANK,
               [layout_field(2, name="Amount"), layout_field(3, name="N2", pad="*")], first_name=3)
roundtrip_seed("extra-fields", "a,b,c,d\n", IGNORE | EOL_LF, 0, [layout_field(1), layout_field(1)])
roundtrip_seed("overflow-error", "abc,d\n", STANDARD, 0, [layout_field(2), layout_field(1)])
roundtrip_seed("missing-name", "1,2\n", STANDARD | HEADER, 0, [layout_field(2, name="Preis \u20ac")])

# Typed layouts: a record-type code, numbers of every sign, dates, texts in a letter case.
roundtrip_seed("typed-intake",
               b"7,Lee,x,-12.5,," + made_date(0, 2024, 3, 5) + b"\n42,Zo\xc3\xab,y,1693.82,,"
               + made_date(0, 2024, 2, 29) + b"\n3,Cy,,,,\n",
               STANDARD | HEADER, 0,
               [layout_field(1, typed=constant("D")), layout_field(8, right=True, pad="0", typed=number()),
                layout_field(10, name="Name", typed=cased(UPPER)),
                layout_field(9, right=True, pad="0", name="Amount", typed=number("zoned", 2)),
                layout_field(8, name="N2", typed=date("YYYYMMDD"))])
roundtrip_seed("typed-signs", "5,-5,0.5,-7.25,12,-0\n-99,7,-1.5,0,3,1\n", EOL_LF, 0,
               [layout_field(4, right=True, pad="0", typed=number("leading")),
                layout_field(4, right=True, pad="*", typed=number("trailing")),
                layout_field(5, right=True, pad="0", typed=number("zoned-ascii", 2, ",")),
                layout_field(6, typed=number("zoned-leading", 2, ".", empty="blank")),
                layout_field(3, right=True, pad="_", typed=number("none")),
                layout_field(4, right=True, pad="0", typed=number("minus", 1, decimal=",", empty="zero"))])
roundtrip_seed("typed-rounding", "1.005;2,5;N/A\n-0.125;1.234,56;7\n;;\n", STANDARD | EOL_LF,
               DELIMITER_SEMICOLON,
               [layout_field(6, right=True, pad="0", typed=number(scale=2, rounding="half-up")),
                layout_field(9, right=True, pad=" ", typed=number(scale=1, decimal=",", rounding="half-even")),
                layout_field(4, right=True, pad="0", typed=number(empty="error", as_is=True))])
roundtrip_seed("typed-dates-latin1",
               made_date(1, 2024, 3, 5) + b"," + bytes([2, 74, 0]) + b"," + made_date(0, 2000, 1, 1, 23, 59, 58)
               + b"," + made_date(0, 1969, 12, 31) + b",Caf\xc3\xa9\n,\x00\x49\x15\x7f,2,,\n",
               STANDARD | EOL_LF, LATIN1,
               [layout_field(6, typed=date("YYMMDD", 1)), layout_field(5, typed=date("YYDDD")),
                layout_field(6, typed=date("HHmmss", 3)), layout_field(8, typed=date("DDMMYYYY", empty="zero")),
                layout_field(5, typed=cased(LOWER))])
roundtrip_seed("typed-ebcdic", "-672.23,Anna\n0.01,\u00e9t\u00e9\n", EOL_NONE, IBM037,
               [layout_field(1, typed=constant("\u00e9")),
                layout_field(7, right=True, pad="0", typed=number("zoned", 2)),
                layout_field(6, typed=cased(UPPER)), layout_field(3, typed=constant(""), pad="*")])
roundtrip_seed("typed-chars-cp1252", "1,D\u00fcrer\n2,\u00df\n", UNIT_CHARS | REPLACE, CP1252,
               [layout_field(1, typed=constant("\u00e9")), layout_field(3, right=True, pad="0", typed=number()),
                layout_field(6, name="Name", typed=cased(UPPER)),
                layout_field(14, typed=date("YYYYMMDDHHmmss"))])
roundtrip_seed("typed-display-wide", "\u6771\u4eac,12.5\n\u00e9,-0.5\n", STANDARD | UNIT_DISPLAY | EOL_NONE, 0,
               [layout_field(3, pad="*", typed=constant("\u6771")), layout_field(5, typed=cased(UPPER)),
                layout_field(6, right=True, pad="0", typed=number("trailing", 1))])
