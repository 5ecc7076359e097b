#!/usr/bin/python3
# Writes the PNG and TIFF photographs of tests/image/png_tiff_reader_test.cpp into the folder named
# by the first argument, with Pillow where Pillow can write the layout and by hand (zlib and
# struct) where it cannot: 16-bit colour, interlacing, tiles, separate planes, MinIsWhite, big-endian
# colour. The pixel patterns are the test's own formulas, kept the same on both sides. Pictures
# with lossy compression get a side file NAME.rgb: Pillow's decoding, row by row, red, green, blue.
# Exit status 3 with "no PIL" when Pillow is missing, which makes the tests skip.
import os, struct, sys, zlib
try:
    from PIL import Image
except ImportError:
    print('no PIL')
    sys.exit(3)

out = sys.argv[1]
W, H = 7, 5
TW, TH = 37, 21


def R(x, y): return (37 * x + 11 * y + 5) & 255
def G(x, y): return (23 * x + 61 * y + 100) & 255
def B(x, y): return (7 * x * y + 19 * x + 200) & 255
def K(x, y): return (41 * x + 13 * y + 9) & 255
def A(x, y): return (40 * x + 50 * y) & 255
def LOW(x, y): return (53 * x + 29 * y + 131) & 255
def P(x, y): return (x + 3 * y) % 16
def BIT(x, y): return (x + 2 * y) % 5 < 2
PALETTE = [(i * 16 + 1, 255 - i * 15, (i * 73) & 255) for i in range(16)]
def CMYK(x, y):
    i = P(x, y)
    return (255 if i & 1 else 0, 255 if i & 2 else 0, 255 if i & 4 else 0, 255 if i % 5 == 0 else 0)


# A 16-bit sample whose high byte is v and whose low byte varies: scaling to 8 bits instead of
# taking the high byte would round many of them up.
def wide(v, x, y, k):
    return v << 8 | ((LOW(x, y) + 85 * k) & 255)


def rgb16(x, y): return [wide(R(x, y), x, y, 0), wide(G(x, y), x, y, 1), wide(B(x, y), x, y, 2)]


def image(mode, w, h, pixel):
    im = Image.new(mode, (w, h))
    im.putdata([pixel(x, y) for y in range(h) for x in range(w)])
    return im


def rgb(w=W, h=H): return image('RGB', w, h, lambda x, y: (R(x, y), G(x, y), B(x, y)))
def rgba(): return image('RGBA', W, H, lambda x, y: (R(x, y), G(x, y), B(x, y), A(x, y)))
def grey(): return image('L', W, H, K)
def la(): return image('LA', W, H, lambda x, y: (K(x, y), A(x, y)))
def bilevel(): return image('1', W, H, lambda x, y: 255 if BIT(x, y) else 0)


def grey16(mode):
    order = '<' if mode == 'I;16' else '>'
    data = b''.join(struct.pack(order + 'H', wide(K(x, y), x, y, 0))
                    for y in range(H) for x in range(W))
    return Image.frombytes(mode, (W, H), data)


def palette():
    im = image('P', W, H, P)
    im.putpalette([c for entry in PALETTE for c in entry])
    return im


def path(name): return os.path.join(out, name)


# --- PNG written by hand, for what Pillow cannot write (16-bit colour, interlacing) -------------
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def write_png(name, w, h, depth, colour, pixel, interlace=False):
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw = b''
    for x0, y0, dx, dy in passes:
        xs, ys = range(x0, w, dx), range(y0, h, dy)
        if len(xs) == 0:
            continue
        for y in ys:
            raw += b'\0' + b''.join(pixel(x, y) for x in xs)
    ihdr = struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0, 1 if interlace else 0)
    with open(path(name), 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw)) +
                chunk(b'IEND', b''))


# --- TIFF written by hand: 16-bit colour, big-endian, tiles, separate planes, MinIsWhite --------
def write_tiff(name, w, h, bits, samples, photometric, pixel, order='<', tile=None, strip_rows=2,
               planar=1, extra=None):
    code = {8: 'B', 16: 'H'}[bits]
    def pack(values): return struct.pack(order + code * len(values), *values)
    blocks = []
    if tile:
        tw, th = tile
        for top in range(0, h, th):
            for left in range(0, w, tw):
                values = []
                for y in range(top, top + th):
                    for x in range(left, left + tw):
                        values += pixel(x, y) if x < w and y < h else [0] * samples
                blocks.append(pack(values))
    else:
        for plane in range(samples if planar == 2 else 1):
            for top in range(0, h, strip_rows):
                values = []
                for y in range(top, min(h, top + strip_rows)):
                    for x in range(w):
                        values += [pixel(x, y)[plane]] if planar == 2 else pixel(x, y)
                blocks.append(pack(values))
    offsets, at, data = [], 8, b''
    for block in blocks:
        offsets.append(at)
        data += block
        at += len(block)
    tags = {256: (4, [w]), 257: (4, [h]), 258: (3, [bits] * samples), 259: (3, [1]),
            262: (3, [photometric]), 277: (3, [samples]), 284: (3, [planar])}
    if tile:
        tags.update({322: (4, [tile[0]]), 323: (4, [tile[1]]), 324: (4, offsets),
                     325: (4, [len(b) for b in blocks])})
    else:
        tags.update({273: (4, offsets), 278: (4, [strip_rows]), 279: (4, [len(b) for b in blocks])})
    if extra is not None:
        tags[338] = (3, [extra])
    ifd_at = at + (at & 1)
    data += b'\0' * (ifd_at - at)
    spill_at = ifd_at + 2 + 12 * len(tags) + 4
    entries, spill = b'', b''
    for tag in sorted(tags):
        kind, values = tags[tag]
        raw = struct.pack(order + ('H' if kind == 3 else 'I') * len(values), *values)
        if len(raw) <= 4:
            field = raw + b'\0' * (4 - len(raw))
        else:
            field = struct.pack(order + 'I', spill_at + len(spill))
            spill += raw + b'\0' * (len(raw) & 1)
        entries += struct.pack(order + 'HHI', tag, kind, len(values)) + field
    head = (b'II' if order == '<' else b'MM') + struct.pack(order + 'HI', 42, ifd_at)
    with open(path(name), 'wb') as f:
        f.write(head + data + struct.pack(order + 'H', len(tags)) + entries +
                struct.pack(order + 'I', 0) + spill)


# PNG
grey().save(path('grey8.png'))
grey16('I;16').save(path('grey16.png'))
bilevel().save(path('grey1.png'))
la().save(path('grey_alpha.png'))
rgb().save(path('rgb8.png'))
rgba().save(path('rgba8.png'))
palette().save(path('palette.png'))
palette().save(path('palette4.png'), bits=4)
trns = palette()
trns.save(path('palette_trns.png'), transparency=bytes(range(0, 256, 16)))
write_png('rgb16.png', W, H, 16, 2, lambda x, y: struct.pack('>3H', *rgb16(x, y)))
write_png('rgba16.png', W, H, 16, 6,
          lambda x, y: struct.pack('>4H', *rgb16(x, y), wide(A(x, y), x, y, 3)))
write_png('interlaced.png', TW, TH, 8, 2, lambda x, y: bytes([R(x, y), G(x, y), B(x, y)]),
          interlace=True)
write_png('interlaced16.png', W, H, 16, 0, lambda x, y: struct.pack('>H', wide(K(x, y), x, y, 0)),
          interlace=True)

# TIFF through Pillow
grey().save(path('grey8.tif'))
grey16('I;16').save(path('grey16.tif'))
grey16('I;16B').save(path('grey16_mm.tif'))
rgb().save(path('rgb8.tif'))
rgba().save(path('rgba8.tif'))
la().save(path('grey_alpha.tif'))
palette().save(path('palette.tif'))
bilevel().save(path('bilevel.tif'))
image('CMYK', W, H, CMYK).save(path('cmyk.tif'))
rgb().save(path('lzw.tif'), compression='tiff_lzw')
rgb().save(path('deflate.tif'), compression='tiff_adobe_deflate')
grey().save(path('packbits.tif'), compression='packbits')
rgb(TW, TH).save(path('jpeg.tif'), compression='jpeg', quality=95)
rgb().save(path('orientation.tif'), tiffinfo={274: 3})
second = Image.new('RGB', (3, 3), (255, 0, 255))
rgb().save(path('multipage.tif'), save_all=True, append_images=[second])

# TIFF by hand
write_tiff('rgb16.tif', W, H, 16, 3, 2, rgb16)
write_tiff('rgb16_mm.tif', W, H, 16, 3, 2, rgb16, order='>')
write_tiff('rgba16.tif', W, H, 16, 4, 2, lambda x, y: rgb16(x, y) + [wide(A(x, y), x, y, 3)],
           extra=2)
write_tiff('tiled.tif', TW, TH, 8, 3, 2, lambda x, y: [R(x, y), G(x, y), B(x, y)], tile=(16, 16))
write_tiff('tiled16.tif', TW, TH, 16, 1, 1, lambda x, y: [wide(K(x, y), x, y, 0)], order='>',
           tile=(16, 32))
write_tiff('miniswhite.tif', W, H, 8, 1, 0, lambda x, y: [255 - K(x, y)])
write_tiff('planar.tif', W, H, 8, 3, 2, lambda x, y: [R(x, y), G(x, y), B(x, y)], planar=2)

# The same pictures under other formats' names
rgb().save(path('jpeg_named.png'), format='JPEG', quality=95)
rgb().save(path('png_named.jpg'), format='PNG')
rgb().save(path('tiff_named.png'), format='TIFF')
rgb().save(path('png_named.tif'), format='PNG')
rgb().save(path('tiff_named.bmp'), format='TIFF', compression='tiff_lzw')
# A CMYK JPEG as Pillow (and Photoshop) writes one: Adobe's marker, the inks stored inverted.
# Pillow's decoding of it, inks the right way round, goes into a CMYK TIFF: the two must read alike.
image('CMYK', TW, TH, lambda x, y: (R(x, y), G(x, y), B(x, y), LOW(x, y) // 2)).save(
    path('cmyk.jpg'), quality=90)
with Image.open(path('cmyk.jpg')) as im:
    if im.mode != 'CMYK' or 'adobe' not in im.info:
        sys.exit('cmyk.jpg: no CMYK JPEG with Adobe\'s marker')
    im.save(path('cmyk.jpg.tif'))
# Pillow's own decoding of the lossy pictures (the same libjpeg as ours).
for name in ('jpeg.tif', 'jpeg_named.png'):
    with Image.open(path(name)) as im, open(path(name + '.rgb'), 'wb') as f:
        f.write(im.convert('RGB').tobytes())
print('ok')
