#!/usr/bin/env python3
"""Independent, deliberately plain decoder of Kerv streams, written from the
format's rules alone. It checks that the C++ encoder writes what the format
says, not merely what the C++ decoder reads.

Usage: KervReference.py <folder>  (decodes every *.kerv there and compares it
with the file of the same name without the extension)
"""
import pathlib
import sys

M32 = 0xFFFFFFFF


class BadBlock(Exception):
    pass


def distance_slots():
    base, extra = [], []
    for s in range(128):
        e = 0 if s < 20 else (s - 20) // 4 + 1
        b = s + 1 if s <= 20 else base[s - 1] + (1 << extra[s - 1])
        base.append(b)
        extra.append(e)
    return base, extra


def length_slots():
    base, extra = [], []
    for s in range(128):
        e = 0 if s < 40 else (s - 40) // 8 + 1
        b = s + 2 if s <= 40 else base[s - 1] + (1 << extra[s - 1])
        base.append(b)
        extra.append(e)
    return base, extra


DIST_BASE, DIST_EXTRA = distance_slots()
LEN_BASE, LEN_EXTRA = length_slots()


def distance_slot(d):
    for s in range(128):
        if DIST_BASE[s] <= d < DIST_BASE[s] + (1 << DIST_EXTRA[s]):
            return s
    raise BadBlock("distance out of range")


class Arith:
    def __init__(self, data):
        self.data = data
        self.total = 8 * len(data)
        self.consumed = 0
        self.low, self.high, self.code = 0, M32, 0
        for i in range(4):
            self.code <<= 8
            if i < len(data):
                self.code |= data[i]
                self.consumed += 8

    def bit(self):
        if self.consumed >= self.total:
            return 0
        b = (self.data[self.consumed >> 3] >> (7 - (self.consumed & 7))) & 1
        self.consumed += 1
        return b

    def unit(self, s):
        if self.low == 0 and self.high == M32:
            return 1 << (32 - s)
        return ((self.high - self.low + 1) & M32) >> s

    def decide(self, p, s):
        r = self.unit(s)
        q = ((self.code - self.low) & M32) // r
        split = (self.low + r * p) & M32
        if q >= p:
            d = 1
            self.low = split
        else:
            d = 0
            self.high = (split - 1) & M32
        self.renorm()
        return d

    def raw(self, n):
        r = self.unit(n)
        q = ((self.code - self.low) & M32) // r
        if q >= (1 << n):
            raise BadBlock("raw value outside its range")
        old = self.low
        self.high = (old + (q + 1) * r - 1) & M32
        self.low = (old + q * r) & M32
        self.renorm()
        return q

    def renorm(self):
        while (self.low >> 31) == (self.high >> 31):
            self.low = (self.low << 1) & M32
            self.high = ((self.high << 1) | 1) & M32
            self.code = ((self.code << 1) | self.bit()) & M32
        while (self.low >> 30) & 1 and not (self.high >> 30) & 1:
            self.low = ((self.low & 0x3FFFFFFF) << 1) & M32
            self.high = ((self.high << 1) | 0x80000001) & M32
            self.code = (((self.code << 1) | self.bit()) & M32) ^ 0x80000000


def adapt12(cells, i, d):
    cells[i] = cells[i] - (cells[i] >> 6) if d else cells[i] + ((4096 - cells[i]) >> 6)


def adapt10(cells, i, d):
    cells[i] = cells[i] - (cells[i] >> 4) if d else cells[i] + ((1024 - cells[i]) >> 4)


def tree_decode(ac, tree, n):
    node, sym, path = 1, 0, []
    for _ in range(n):
        d = ac.decide(tree[node], 10)
        path.append((node, d))
        sym = (sym << 1) | d
        node = 2 * node + d
    for node, d in path:  # adapted afterwards, as the format says
        adapt10(tree, node, d)
    return sym


def tree_update(tree, n, sym):
    node = 1
    for i in range(n - 1, -1, -1):
        d = (sym >> i) & 1
        adapt10(tree, node, d)
        node = 2 * node + d


def pair_decode(ac, a, b, selectors, k, n):
    if selectors[k] >= 0:
        sym = tree_decode(ac, a, n)
        tree_update(b, n, sym)
    else:
        sym = tree_decode(ac, b, n)
        tree_update(a, n, sym)
    pa = pb = 1
    node = 1
    for i in range(n - 1, -1, -1):
        if (pa | pb) & 0xFFC00000:
            pa >>= 10
            pb >>= 10
        d = (sym >> i) & 1
        pa *= (1024 - a[node]) if d else a[node]
        pb *= (1024 - b[node]) if d else b[node]
        node = 2 * node + d
    if pa > pb:
        selectors[k] += 1
    elif pa < pb:
        selectors[k] -= 1
    return sym


class Cache:
    def __init__(self, e0, e1):
        self.entries = [e0, e1]
        self.hist = 0
        self.flags = [2048] * 256
        self.choice = [512]

    def read(self, ac):
        h = self.hist
        d = ac.decide(self.flags[h], 12)
        adapt12(self.flags, h, d)
        self.hist = ((h & 0x7F) << 1) | d
        if d == 0:
            return None
        c = ac.decide(self.choice[0], 10)
        adapt10(self.choice, 0, c)
        if c == 1:
            self.entries.reverse()
        return self.entries[0]

    def insert(self, v):
        self.entries = [v, self.entries[0]]


def decode_coded(packed, U):
    ac = Arith(packed)
    out = bytearray()
    H, K = [0], [0]
    match_flags = [2048] * 256
    kind_flags = [2048] * 256
    lit_sel = [0] * 256
    lit_a = [[512] * 256 for _ in range(256)]
    lit_b = [[512] * 256 for _ in range(8)]
    history = [[0, k + 2] for k in range(128)]
    index_cache, dist_cache = Cache(0, 1), Cache(1, 2)
    index_tree = [512] * 128
    slot_tree = [512] * 128
    len_sel = [0] * 128
    len_a = [[512] * 128 for _ in range(128)]
    len_b = [[512] * 128 for _ in range(8)]

    def flag(cells, hist):
        d = ac.decide(cells[hist[0]], 12)
        adapt12(cells, hist[0], d)
        hist[0] = ((hist[0] & 0x7F) << 1) | d
        return d

    def literal(prev):
        out.append(pair_decode(ac, lit_a[prev], lit_b[prev >> 5], lit_sel, prev, 8))

    literal(0)
    while len(out) < U:
        pos = len(out)
        if not flag(match_flags, H):
            literal(out[pos - 1])
            continue
        if flag(kind_flags, K):
            idx = index_cache.read(ac)
            if idx is None:
                idx = tree_decode(ac, index_tree, 7)
                index_cache.insert(idx)
            entry = history.pop(idx)
            history.insert(0, entry)
            distance, length = pos - entry[0], entry[1]
        else:
            distance = dist_cache.read(ac)
            if distance is None:
                slot = tree_decode(ac, slot_tree, 7)
                distance = DIST_BASE[slot]
                if DIST_EXTRA[slot]:
                    distance += ac.raw(DIST_EXTRA[slot])
                dist_cache.insert(distance)
            t = distance_slot(distance)
            ls = pair_decode(ac, len_a[t], len_b[t >> 4], len_sel, t, 7)
            length = LEN_BASE[ls]
            if LEN_EXTRA[ls]:
                length += ac.raw(LEN_EXTRA[ls])
            history.pop()
            history.insert(0, [pos, length])
        if distance > pos or pos + length > U:
            raise BadBlock("invalid match")
        for i in range(length):
            out.append(out[pos - distance + i])
    if (ac.consumed + 7) // 8 != len(packed):
        raise BadBlock("packed size not consumed exactly")
    return bytes(out)


def x86_inverse(block):
    b = bytearray(block)
    U = len(b)
    i = 0
    while i < U - 4:
        if b[i] in (0xE8, 0xE9):
            if b[i + 4] in (0x00, 0xFF):
                v = (int.from_bytes(b[i + 1:i + 5], "little") - i) & M32
                v = v | 0xFF000000 if v & 0x01000000 else v & 0x00FFFFFF
                b[i + 1:i + 5] = v.to_bytes(4, "little")
            i += 5
        else:
            i += 1
    return bytes(b)


def decode_stream(stream):
    if stream[0] != 0x31:
        raise BadBlock("signature")
    x86 = stream[1] & 1
    pos = 2
    out = bytearray()
    kinds = {"stored": 0, "coded": 0}
    while True:
        U, P, check = (int.from_bytes(stream[pos + k:pos + k + 4], "big") for k in (0, 4, 8))
        pos += 12
        if U < P or check != U ^ P:
            raise BadBlock("header")
        if U == 0 or P == 0:
            return bytes(out), kinds
        packed = stream[pos:pos + P]
        pos += P
        if P == U:
            block = packed
            kinds["stored"] += 1
        elif P + 8 <= U:
            block = decode_coded(packed, U)
            kinds["coded"] += 1
        else:
            raise BadBlock("forbidden packed size")
        out += x86_inverse(block) if x86 else block


def main():
    folder = pathlib.Path(sys.argv[1])
    samples = sorted(folder.glob("*.kerv"))
    if not samples:
        print("no samples in", folder)
        return 1
    failed = 0
    for sample in samples:
        expected = sample.with_suffix("").read_bytes()
        try:
            decoded, kinds = decode_stream(sample.read_bytes())
        except BadBlock as error:
            print(f"{sample.name}: rejected: {error}")
            failed += 1
            continue
        same = decoded == expected
        print(f"{sample.name}: {len(expected)} bytes, {kinds['coded']} coded and {kinds['stored']} stored blocks:",
              "same" if same else "DIFFERENT")
        failed += not same
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
