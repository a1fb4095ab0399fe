#!/usr/bin/env bash
# Writes the fuzzers' seed corpora: small bitmap files of every variant the
# reader knows, small JPEG files of the kinds the decoder meets, and settings
# files of the shapes that once made reading slow (scaled down).
# Needs python3, cjpeg and a C compiler with libjpeg.
set -euo pipefail
cd "$(dirname "$0")/../data/fuzz"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 - <<'EOF'
import struct

def bmp(name, w, h, bits, pixels, palette=b'', compression=0, header=40, masks=b'', colors=0, size_image=0):
    if header == 12:
        info = struct.pack('<IHHHH', 12, w, h, 1, bits)
    else:
        info = struct.pack('<IiiHHIIiiII', header, w, h, 1, bits, compression, size_image, 2835, 2835, colors, 0)
        info += masks
        info += b'\0' * (header - len(info)) if header > len(info) else b''
    off = 14 + len(info) + len(palette)
    data = info + palette + pixels
    open('bmp/' + name, 'wb').write(b'BM' + struct.pack('<IHHI', 14 + len(data), 0, 0, off) + data)

def pal(n, entry=4):
    return b''.join(bytes([i * 17 % 256, i * 53 % 256, i * 101 % 256] + ([0] if entry == 4 else [])) for i in range(n))

def rows(w, h, bpp, f):
    stride = (w * bpp + 31) // 32 * 4
    out = b''
    for y in range(h):
        r = bytes(f(x, y) % 256 for x in range(stride))
        out += r
    return out

bmp('1bit.bmp', 9, 3, 1, rows(9, 3, 1, lambda x, y: 0xA5 ^ y), pal(2))
bmp('4bit.bmp', 5, 3, 4, rows(5, 3, 4, lambda x, y: x * 16 + y), pal(16))
bmp('8bit-used.bmp', 3, 3, 8, rows(3, 3, 8, lambda x, y: x + y), pal(5), colors=5)
bmp('8bit-topdown.bmp', 3, -3, 8, rows(3, 3, 8, lambda x, y: x * y), pal(256))
bmp('core-8bit.bmp', 3, 2, 8, rows(3, 2, 8, lambda x, y: x), pal(256, 3), header=12)
bmp('core-24bit.bmp', 3, 2, 24, rows(3, 2, 24, lambda x, y: x * 40 + y), header=12)
bmp('16bit.bmp', 3, 2, 16, rows(3, 2, 16, lambda x, y: x * 31 + y))
bmp('16bit-565.bmp', 3, 2, 16, rows(3, 2, 16, lambda x, y: x * 7 + y), compression=3,
    masks=struct.pack('<III', 0xF800, 0x07E0, 0x001F))
bmp('16bit-444.bmp', 3, 2, 16, rows(3, 2, 16, lambda x, y: x * 9 + y), compression=3,
    masks=struct.pack('<III', 0x0F00, 0x00F0, 0x000F))
bmp('24bit.bmp', 3, 2, 24, rows(3, 2, 24, lambda x, y: x * 11 + y))
bmp('32bit.bmp', 3, 2, 32, rows(3, 2, 32, lambda x, y: x * 13 + y))
bmp('32bit-masks.bmp', 3, 2, 32, rows(3, 2, 32, lambda x, y: x * 3 + y), compression=3,
    masks=struct.pack('<III', 0x3FF00000, 0x000FFC00, 0x000003FF))
bmp('32bit-v5.bmp', 2, 2, 32, rows(2, 2, 32, lambda x, y: x + y), compression=3, header=124,
    masks=struct.pack('<IIII', 0xFF0000, 0xFF00, 0xFF, 0xFF000000))
bmp('rle8.bmp', 6, 3, 8, bytes([3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 2, 1, 1, 2, 7, 0, 1]), pal(8), compression=1, colors=8)
bmp('rle4.bmp', 7, 2, 4, bytes([5, 0x12, 0, 4, 0x34, 0x56, 0, 0, 0, 1]), pal(16), compression=2)
EOF

python3 - <<'EOF'
def put(name, data):
    open(name, 'wb').write(data)

put('ini/duplicate-keys', b'[Preferences]\r\n' + b''.join(b'Zoom=%d\n' % i for i in range(4000)) +
    b'[recentfiles]\r\nFile1=a\r\n' * 200)
put('ini/distinct-keys', b'[Preferences]\r\n' + b''.join(b'k%d=%d\r\n' % (i, i) for i in range(3000)))
put('ini/long-line', b'[Preferences]\r\nText=' + b'x' * 60000 + b'\r\nZoom=50\r\n')
put('ini/invalid-sjis', b'[Preferences]\r\nText=' + bytes([0xFF, 0x81, 0x0D, 0x80, 0xA0, 0xFD]) * 2000 + b'\r\n')
put('ini/halfwidth-katakana', b'[Preferences]\r\n' + b'Text=\xC3\xBD\xB1\xB2\r\n' * 2000)
put('ini/sections-only', b'[S]\n' * 8000)
put('reg/many-values', b''.join(b'"Value%d"=dword:%08x\n' % (i, i) for i in range(3000)))
put('reg/duplicate-values', b''.join(b'"%s"="%d"\n' % (b'zoom' if i % 2 else b'ZOOM', i) for i in range(3000)))
EOF

printf 'P6\n16 16\n255\n' > "$tmp/c.ppm"
python3 -c "import sys; sys.stdout.buffer.write(bytes((x*16+y*3+c*70)%256 for y in range(16) for x in range(16) for c in range(3)))" >> "$tmp/c.ppm"
printf 'P5\n16 16\n255\n' > "$tmp/g.pgm"
python3 -c "import sys; sys.stdout.buffer.write(bytes((x*13+y*7)%256 for y in range(16) for x in range(16)))" >> "$tmp/g.pgm"
cjpeg -quality 75 -outfile jpeg/baseline.jpg "$tmp/c.ppm"
cjpeg -quality 75 -progressive -outfile jpeg/progressive.jpg "$tmp/c.ppm"
cjpeg -quality 90 -sample 1x1 -restart 1 -outfile jpeg/444-restart.jpg "$tmp/c.ppm"
cjpeg -quality 50 -arithmetic -outfile jpeg/arithmetic.jpg "$tmp/c.ppm"
cjpeg -quality 80 -outfile jpeg/gray.jpg "$tmp/g.pgm"
cjpeg -quality 80 -progressive -outfile jpeg/gray-progressive.jpg "$tmp/g.pgm"

cat > "$tmp/cmyk.c" <<'EOF'
#include <stdio.h>
#include <jpeglib.h>
int main(int argc, char** argv)
{
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr e;
    unsigned char row[8 * 4];
    JSAMPROW r = row;
    FILE* f = fopen(argv[1], "wb");
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    if (argc > 2)
        jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < 8) {
        for (int i = 0; i < 32; ++i)
            row[i] = (unsigned char)(i * 8 + c.next_scanline * 16);
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
    return 0;
}
EOF
cc -o "$tmp/cmyk" "$tmp/cmyk.c" -ljpeg
"$tmp/cmyk" jpeg/cmyk.jpg
"$tmp/cmyk" jpeg/ycck.jpg ycck

# Stereo and Exif variants of the JPEG seeds: Exif orientations in both byte
# orders, and a two-image MPO with its MP Index IFD.
python3 - <<'EOF2'
import struct

def segments_end(j):
    at = 2
    while j[at + 1] in (0xE0, 0xE1):
        at += 2 + struct.unpack('>H', j[at + 2:at + 4])[0]
    return at

def with_segment(j, marker, payload):
    at = segments_end(j)
    return j[:at] + bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload + j[at:]

def exif(order, orientation):
    e = '<' if order == b'II' else '>'
    tiff = order + struct.pack(e + 'HI', 42, 8) + struct.pack(e + 'H', 1)
    tiff += struct.pack(e + 'HHI', 0x0112, 3, 1) + struct.pack(e + 'H', orientation) + b'\0\0' + struct.pack(e + 'I', 0)
    return b'Exif\0\0' + tiff

base = open('jpeg/baseline.jpg', 'rb').read()
gray = open('jpeg/gray.jpg', 'rb').read()
open('jpeg/exif-orientation-6.jpg', 'wb').write(with_segment(base, 0xE1, exif(b'II', 6)))
open('jpeg/exif-orientation-7-bigendian.jpg', 'wb').write(with_segment(gray, 0xE1, exif(b'MM', 7)))

def ifd(entries, next_ifd):
    return struct.pack('>H', len(entries)) + b''.join(struct.pack('>HHI', t, ty, c) + v for t, ty, c, v in entries) + struct.pack('>I', next_ifd)

def attributes(n):
    return ifd([(0xB000, 7, 4, b'0100'), (0xB101, 4, 1, struct.pack('>I', n)), (0xB204, 4, 1, struct.pack('>I', 1))], 0)

second = with_segment(gray, 0xE2, b'MPF\0' + b'MM\0\x2a' + struct.pack('>I', 8) + attributes(2))
block_size = 8 + 2 + 3 * 12 + 4 + 32 + len(attributes(1))
first_size = len(base) + 4 + 4 + block_size
base_at = segments_end(base) + 8
entries = struct.pack('>IIIHH', 0x20020002, first_size, 0, 0, 0) + struct.pack('>IIIHH', 0x020002, len(second), first_size - base_at, 0, 0)
index = ifd([(0xB000, 7, 4, b'0100'), (0xB001, 4, 1, struct.pack('>I', 2)), (0xB002, 7, 32, struct.pack('>I', 50))], 82)
block = b'MM\0\x2a' + struct.pack('>I', 8) + index + entries + attributes(1)
assert len(block) == block_size
open('jpeg/two-views.mpo', 'wb').write(with_segment(base, 0xE2, b'MPF\0' + block) + second)
EOF2

# MPOs told apart by the types of their MP Entries: views after a primary
# image, a photo with its gain map (type undefined: no pair), multi-angle
# views, an index after two bytes of padding in little-endian numbers (as a
# Nintendo 3DS places it), and a pair whose second view the file ends in.
python3 - <<'EOF3'
import struct

def mpo(parts, first_ifd=8, e='>'):
    n = len(parts)
    entries_at = first_ifd + 2 + 3 * 12 + 4
    size = entries_at + 16 * n
    block = (b'II' if e == '<' else b'MM') + struct.pack(e + 'HI', 42, first_ifd) + b'\0' * (first_ifd - 8)
    block += struct.pack(e + 'H', 3)
    block += struct.pack(e + 'HHI', 0xB000, 7, 4) + b'0100'
    block += struct.pack(e + 'HHII', 0xB001, 4, 1, n)
    block += struct.pack(e + 'HHII', 0xB002, 7, 16 * n, entries_at) + struct.pack(e + 'I', 0)
    base = 2 + 8
    first_size = len(parts[0][0]) + 8 + size
    start = first_size
    for i, (jpeg, attribute) in enumerate(parts):
        length = first_size if i == 0 else len(jpeg)
        block += struct.pack(e + 'IIIHH', attribute, length, 0 if i == 0 else start - base, 0, 0)
        if i > 0:
            start += length
    assert len(block) == size
    first = parts[0][0]
    segment = b'\xff\xe2' + struct.pack('>H', 2 + 4 + size) + b'MPF\0' + block
    return first[:2] + segment + first[2:] + b''.join(p[0] for p in parts[1:])

base = open('jpeg/baseline.jpg', 'rb').read()
gray = open('jpeg/gray.jpg', 'rb').read()
progressive = open('jpeg/progressive.jpg', 'rb').read()
open('jpeg/views-after-a-primary.mpo', 'wb').write(mpo([(base, 0x20030000), (gray, 0x020002), (progressive, 0x020002)]))
open('jpeg/photo-and-gain-map.mpo', 'wb').write(mpo([(base, 0x20030000), (gray, 0x000000)]))
open('jpeg/multi-angle.mpo', 'wb').write(mpo([(base, 0x20020003), (gray, 0x020003)]))
open('jpeg/padded-index-little-endian.mpo', 'wb').write(mpo([(base, 0x20020002), (gray, 0x020002)], 10, '<'))
open('jpeg/second-view-cut-short.mpo', 'wb').write(mpo([(base, 0x20020002), (gray, 0x020002)])[:-40])
EOF3

# PNG, TIFF and WebP seeds (one corpus: each reader refuses the others'
# signatures at once) of the kinds their readers tell apart: 8 and 16 bits,
# grey, palettes, transparency, interlacing, tiles, strips, compressions.
mkdir -p codecs
convert -size 12x8 gradient:red-blue "$tmp/rgb.png"
convert -size 12x8 gradient:white-black "$tmp/grey.png"
c() { convert "$@"; }
c "$tmp/rgb.png" -strip PNG24:codecs/rgb8.png
c "$tmp/rgb.png" -strip -depth 16 PNG48:codecs/rgb16.png
c "$tmp/grey.png" -strip -colorspace Gray PNG8:codecs/grey8.png
c "$tmp/grey.png" -strip -colorspace Gray -depth 16 codecs/grey16.png
c "$tmp/rgb.png" -strip -colors 5 PNG8:codecs/palette.png
c "$tmp/rgb.png" -strip -alpha set -channel A -evaluate set 50% +channel PNG32:codecs/alpha.png
c "$tmp/rgb.png" -strip -interlace PNG PNG24:codecs/interlaced.png
c "$tmp/rgb.png" -strip -compress lzw codecs/rgb8-lzw.tif
c "$tmp/rgb.png" -strip -depth 16 -compress zip codecs/rgb16-zip.tif
c "$tmp/grey.png" -strip -colorspace Gray -compress none codecs/grey8.tif
c "$tmp/rgb.png" -strip -colors 5 -type Palette codecs/palette.tif
c "$tmp/rgb.png" -strip -alpha set -channel A -evaluate set 50% +channel codecs/alpha.tif
c "$tmp/rgb.png" -strip -define tiff:tile-geometry=16x16 codecs/tiled.tif
c "$tmp/rgb.png" -strip -endian MSB -orient RightTop codecs/big-endian-oriented.tif
c "$tmp/rgb.png" -strip -monochrome codecs/bilevel.tif
c "$tmp/rgb.png" -strip -define webp:lossless=true codecs/lossless.webp
c "$tmp/rgb.png" -strip -quality 50 codecs/lossy.webp
c "$tmp/rgb.png" -strip -alpha set -channel A -evaluate set 50% +channel codecs/alpha.webp

# HEIF seeds, written by the tests' own HEIC writer (libheif's encoder and
# the stereo group added to its boxes): needs a test build.
"${BUILD:-../../../build}/tests/MakeHeicSeeds" heic
