#!/usr/bin/env python3
"""A second, slow rendering of frame-step's work, written apart from the C++ renderer.

    python3 tools/frame_model.py IN OUT [--repeat N]

Same IN and OUT as frame-step. Its only use is to check the renderer (and so the golden digests)
by another road: the C++ and this model must agree to the byte.
"""
import math
import struct
import sys

FIELD_W, FIELD_H = 656, 416
FRAME_W, FRAME_H = 640, 400
HISTORY = 16384


def single(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


RATE_A = 0.0004506000214023516
RATE_B = 0.0006740999884204939
RATE_C = single(0.0018)
QUARTER = single(1.5707963)
HALF = single(3.1415925)
RADIUS_SCALE = single(0.002)
DEPTH_STEP = 0.375 * 0.1


def trunc_int(value):
    """Truncation toward zero, or None when it does not fit in a signed 32-bit integer."""
    if value != value or math.isinf(value):
        return None
    t = math.trunc(value)
    if t < -2**31 or t > 2**31 - 1:
        return None
    return t


def helix(t, offset, counter, history, glow, depth):
    a = RATE_A * t + QUARTER
    b = RATE_B * t + QUARTER
    c = RATE_C * t + QUARTER
    sa, ca, sb, cb, sc, cc = math.sin(a), math.cos(a), math.sin(b), math.cos(b), math.sin(c), math.cos(c)
    z0 = 13.0 * t - 10000.0
    if z0 > 0.0:
        z0 = 0.0
    z0 = z0 + offset
    phi = 20.0 * a
    for k in range(32768):
        s = history[((counter + k // 2) & 0xFFFFFFFF) % HISTORY]
        v = float(s + 32768) * RADIUS_SCALE
        r = v + 70.0
        theta = 6.0 * (float(2 * k) * HALF * (1.0 / 32768.0)) + phi
        x1 = r * math.cos(theta)
        y1 = r * math.sin(theta)
        z1 = v + float(k - 16384) * DEPTH_STEP
        x2 = x1 * cc + y1 * sc
        y2 = y1 * cc - x1 * sc
        x3 = z1 * sb + x2 * cb
        z3 = z1 * cb - x2 * sb
        y4 = y2 * ca + z3 * sa
        z4 = z3 * ca - y2 * sa
        z = z4 + z0
        if not z < 300.0:
            continue
        f = 1.0 - (0.0 - z) / (300.0 - z)
        px = trunc_int(f * x3 + 320.0)
        py = trunc_int(f * y4 + 200.0)
        if px is None or py is None or not (0 <= px < 642 and 0 <= py < 402):
            continue
        i = py * FIELD_W + px
        d = math.trunc(z) & 0xFFFF
        depth[i] = d - 65536 if d >= 32768 else d
        if z < 0.0:
            glow[i] = (glow[i] + 204) // 2
        else:
            glow[i] = (glow[i] + 221) % 65536


def decay(glow, depth):
    carry = 0
    for y in range(404):
        for x in range(644):
            i = y * FIELD_W + x
            j = i + FIELD_W
            q = (carry + glow[i] + glow[i + 1] + glow[j] + glow[j + 1]) // 5
            glow[i] = q
            carry = q // 4
            total = depth[i] + depth[i + 1] + depth[j] + depth[j + 1]
            quotient = abs(total) // 5
            depth[i] = quotient if total >= 0 else -quotient


def composite(glow, depth, picture_rows):
    frame = [0] * (FRAME_W * FRAME_H)
    for y in range(FRAME_H):
        for x in range(FRAME_W):
            g = glow[y * FIELD_W + x]
            p = picture_rows[y * FRAME_W + x]
            if depth[y * FIELD_W + x] < 0:
                g = g - 51 if p <= 8 else 0
            elif g > 32:
                p = 0
            v = min(max(g + p + 34, 0), 255)
            cy = min(v + 17, 255)
            frame[y * FRAME_W + x] = v * 65536 + cy * 256 + cy
    return frame


def main(argv):
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != '--repeat'):
        sys.exit('usage: frame_model.py IN OUT [--repeat N]')
    repeat = int(argv[4]) if len(argv) == 5 else 1
    data = open(argv[1], 'rb').read()
    if len(data) != 1380372:
        sys.exit('IN has the wrong size')
    t, offset, counter = struct.unpack_from('<ddI', data, 0)
    at = 20
    history = struct.unpack_from('<%dh' % HISTORY, data, at)
    at += 2 * HISTORY
    glow = list(struct.unpack_from('<%dH' % (FIELD_W * FIELD_H), data, at))
    at += 2 * FIELD_W * FIELD_H
    depth = list(struct.unpack_from('<%dh' % (FIELD_W * FIELD_H), data, at))
    at += 2 * FIELD_W * FIELD_H
    picture = data[at:at + FRAME_W * FRAME_H]
    frame = None
    for _ in range(repeat):
        helix(t, offset, counter, history, glow, depth)
        decay(glow, depth)
        frame = composite(glow, depth, picture)
    with open(argv[2], 'wb') as out:
        out.write(struct.pack('<%dH' % len(glow), *glow))
        out.write(struct.pack('<%dh' % len(depth), *depth))
        out.write(struct.pack('<%dI' % len(frame), *frame))


if __name__ == '__main__':
    main(sys.argv)
