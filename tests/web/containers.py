# SPDX-License-Identifier: MIT
"""Published containers made byte by byte: good ones framed as the module writes them, and the
damaged and foreign files a reader must refuse."""

import struct
import zlib

KEY = (b"Yfeuk bvswoa podbs rzycy kwclam dqdx jgx ikv eyug bmta yhswley, lzt aao rzewvn zfbrct "
       b"them slowly.  NOBODY KNOWS WHY HE DOES THIS, BUT THE VILLAGE CHILDREN LOVE TO WATCH HIM.")
GZIP_HEADER = bytes([0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0x0B])


def scramble(data, seed):
    """The keystream over `data` (the bytes from offset 12 on); it is its own inverse."""
    out = bytearray(data)
    state = seed
    k = 0
    for i in range(len(out)):
        b = out[i] ^ KEY[k]
        k = (k + 1) % len(KEY)
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        out[i] = b ^ ((state >> 16) & 0xFF)
    return bytes(out)


def plain_header(seed, tag=b"QMK02"):
    return b"\x18\x9C\x01\x00" + tag + b"\0" + struct.pack("<H", seed)


def deflate(payload, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(payload) + c.flush()


def member(payload, level=6):
    return (GZIP_HEADER + deflate(payload, level) +
            struct.pack("<II", zlib.crc32(payload), len(payload) & 0xFFFFFFFF))


def container(payload, seed=0x1234, inner=None):
    """A container holding `payload`; `inner` replaces the scrambled part's plain bytes."""
    return plain_header(seed) + scramble(inner if inner is not None else member(payload), seed)


def u32(value):
    return struct.pack("<I", value)


def image_record(name, data):
    raw = name.encode("utf-16-le") + b"\0\0"
    return u32(3) + u32(len(raw)) + raw + u32(len(data)) + data


def inner_of(file):
    """The plain bytes behind a container's header."""
    return scramble(file[12:], struct.unpack("<H", file[10:12])[0])


ARV = (b"ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\nS,,,,,,,,,,\r\n[links]\r\n0,1,,,\r\n"
       b"[externalnodes]\r\n")


# Every kind of field: escapes, characters of the code page's upper half (0x80, 0x81 and 0x9F
# among them), colours by index and one past the map, dotted and thick links, link data, a node
# under two parents, an external node, a caption holding "=", fonts and the base URL.
EVERY_FIELD = (
    b"ARV=1.0\r\nlayoutprops=1.50,0,5,0.75,45.00\r\n"
    b"paintprops=417,fafafa,1,2,0,1,3,1,12,ff0000,0000ff,00ff00,ffff00\r\n"
    b"defaultprops=f0f0c0,101010,808080,0,008c00\r\n"
    b"caption=Caf\xe9 &comma menu = today\r\ncaptionfont=Arial,12.0,1,0,0,0,700,0\r\n"
    b"textfont=Times New Roman,9.5,0,1,0,0,400,0\r\nbasecontenturl=http://h/base/\r\n"
    b"colormap=ff0000,00ff00,0000ff,123456\r\n[nodes]\r\n"
    b"Root \x80\x81,tip&crlfline,http://x/a&commab,0,0.50,thumb.png,icon.png,1,2,second,client\r\n"
    b"Child,,,3,,,,,,,\r\nOther\x9f,,,,0.25,,,9,,,\r\n"
    b"[links]\r\n0,1,2,3,link data\r\n0,2,,0,\r\n1,2,,,\r\n"
    b"[externalnodes]\r\n2,http://x/ext.qmk,3\r\n")


def png(rgb):
    """A one-pixel PNG of the colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\0" + bytes(rgb))) + chunk(b"IEND", b""))


# The images EVERY_FIELD names.
EVERY_FIELD_IMAGES = (image_record("thumbnails\\thumb.png", png((200, 30, 30))) +
                      image_record("icons\\icon.png", png((30, 30, 200))))


def bad_containers(sample):
    """Name and bytes of each bad or unusual file; `sample` is a good container's bytes."""
    good = container(u32(1) + ARV)
    inner = bytearray(inner_of(good))
    inner[-8] ^= 1
    bad_crc = good[:12] + scramble(bytes(inner), 0x1234)
    sample_inner = inner_of(sample)
    sample_seed = struct.unpack("<H", sample[10:12])[0]
    damaged = bytearray(sample_inner)
    damaged[len(damaged) // 2] ^= 0x55
    name = b"k\0\0\0"
    cases = [
        ("empty file", b""),
        ("11 bytes", good[:11]),
        ("ARV text", ARV),
        ("plain gzip", member(ARV)),
        ("QMK01", b"\x18\x9C\x01\x00QMK01\0\x34\x12" + good[12:]),
        ("QMK30", b"\x18\x9C\x01\x00QMK30\0\x34\x12" + good[12:]),
        ("plain header only", good[:12]),
        ("cut stream", good[:-20]),
        ("bad CRC", bad_crc),
        ("empty payload", container(b"")),
        ("short type", container(b"\x01\x00")),
        ("short name length", container(u32(3) + b"\x04")),
        ("odd name length", container(u32(3) + u32(3) + name + u32(0) + u32(1) + ARV)),
        ("short name", container(u32(3) + u32(4) + b"k")),
        ("short data length", container(u32(3) + u32(4) + name + b"\x01")),
        ("short data", container(u32(3) + u32(4) + name + u32(10) + b"abc")),
        ("type 2", container(u32(2) + ARV)),
        ("type 2 after a record", container(image_record("icons\\k", b"abc") + u32(2) + ARV)),
        # A payload in UTF-16 begins with the mark FF FE; what follows must still be records.
        ("UTF-16 mark, then type 2", container(b"\xFF\xFE" + u32(2) + ARV)),
        ("UTF-16 mark before code-page text", container(b"\xFF\xFE" + u32(1) + ARV)),
        ("UTF-16 tree", container(
            b"\xFF\xFE" + image_record("icons\\k", b"abc") + u32(1) +
            ("ARV=1.0\r\n[nodes]\r\n\u0395\u03bb\u03bb\u03ac\u03b4\u03b1,,,,,,,,,,\r\n"
             "\u4e2d\u6587 \u0436 \U0001F600,,,,,,,,,,\r\n[links]\r\n0,1,,,\r\n"
             "[externalnodes]\r\n").encode("utf-16-le"))),
        ("no ARV header", container(u32(1) + b"ARV=2.0\r\n[nodes]\r\n")),
        ("missing [links]", container(u32(1) + b"ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\n")),
        ("unknown key", container(u32(1) + b"ARV=1.0\r\nfoo=1\r\n[nodes]\r\n")),
        ("unknown link index", container(
            u32(1) + b"ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\nS,,,,,,,,,,\r\n[links]\r\n"
            b"0,9,,1,\r\n[externalnodes]\r\n")),
        ("link index 2^32", container(
            u32(1) + b"ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\nS,,,,,,,,,,\r\n[links]\r\n"
            b"0,4294967296,,,\r\n[externalnodes]\r\n")),
        ("unknown external node", container(u32(1) + ARV + b"7,http://x,0\r\n")),
        # Framings the writer never makes but a reader takes: members after members, bytes after
        # the last member, a stream without gzip, a header with every optional field.
        ("two members", plain_header(0x77) + scramble(
            member(u32(1) + ARV[:40]) + member(ARV[40:], 1), 0x77)),
        ("bytes after the member", plain_header(5) + scramble(member(u32(1) + ARV) + b"xyz", 5)),
        ("no gzip inside", plain_header(9) + scramble(u32(1) + ARV, 9)),
        ("header fields", plain_header(3) + scramble(
            bytes([0x1F, 0x8B, 8, 0x1E, 0, 0, 0, 0, 0, 3]) + b"\x02\0ab" + b"name\0" +
            b"comment\0" + b"\0\0" + member(u32(1) + ARV)[10:], 3)),
        ("reserved flag", plain_header(3) + scramble(
            bytes([0x1F, 0x8B, 8, 0x20, 0, 0, 0, 0, 0, 3]) + member(u32(1) + ARV)[10:], 3)),
        ("not deflate", plain_header(3) + scramble(
            bytes([0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3]) + member(u32(1) + ARV)[10:], 3)),
        ("damaged sample", sample[:12] + scramble(bytes(damaged), sample_seed)),
        ("every field", container(EVERY_FIELD_IMAGES + u32(1) + EVERY_FIELD)),
        ("stored blocks", plain_header(8) + scramble(
            member(EVERY_FIELD_IMAGES + u32(1) + EVERY_FIELD, 0), 8)),
    ]
    # The sample cut at a spread of lengths: in its header, its records, its text and trailer.
    for size in sorted({5, 12, 13, 22, 40, 100, len(sample) // 3, len(sample) // 2,
                        len(sample) - 300, len(sample) - 9, len(sample) - 6, len(sample) - 2}):
        if 0 <= size < len(sample):
            cases.append(("sample cut to %d bytes" % size, sample[:size]))
    return cases
