#!/usr/bin/env python3
"""Reference model of the image codec, written separately from the library's coder.

It keeps the adaptive Huffman tree as plain lists and finds matches by brute force (longest
match, then smallest distance), so it agrees with the library wherever the longest match is
unique (where lengths tie, the library takes what its match trees meet, as the classic coder
does, which need not be the smallest distance). It prints test vectors as hex: python3 codec_model.py
"""
import sys

MAXF = 0x8000


class Tree:
    def __init__(self, nsym):
        self.n = nsym
        self.t = 2 * nsym - 1
        self.root = self.t - 1
        self.freq = [0] * (self.t + 1)
        self.parent = [0] * (self.t + nsym)
        self.son = [0] * self.t
        for i in range(nsym):
            self.freq[i] = 1
            self.son[i] = i + self.t
            self.parent[i + self.t] = i
        i, j = 0, nsym
        while j <= self.root:
            self.freq[j] = self.freq[i] + self.freq[i + 1]
            self.son[j] = i
            self.parent[i] = self.parent[i + 1] = j
            i += 2
            j += 1
        self.freq[self.t] = 0xFFFF
        self.parent[self.root] = 0

    def rebuild(self):
        leaves = [(self.freq[i], self.son[i]) for i in range(self.t) if self.son[i] >= self.t]
        freq = [(f + 1) // 2 for f, _ in leaves]
        son = [s for _, s in leaves]
        i = 0
        while len(freq) < self.t:
            f = freq[i] + freq[i + 1]
            k = len(freq)
            while k > 0 and f < freq[k - 1]:
                k -= 1
            freq.insert(k, f)
            son.insert(k, i)
            i += 2
        self.freq[: self.t] = freq
        self.son = son
        for i in range(self.t):
            k = son[i]
            if k >= self.t:
                self.parent[k] = i
            else:
                self.parent[k] = self.parent[k + 1] = i

    def update(self, c):
        if self.freq[self.root] == MAXF:
            self.rebuild()
        node = self.parent[c + self.t]
        while True:
            self.freq[node] += 1
            k = self.freq[node]
            if k > self.freq[node + 1]:
                l = node + 1
                while k > self.freq[l + 1]:
                    l += 1
                self.freq[node], self.freq[l] = self.freq[l], k
                a, b = self.son[node], self.son[l]
                self.parent[a] = l
                if a < self.t:
                    self.parent[a + 1] = l
                self.parent[b] = node
                if b < self.t:
                    self.parent[b + 1] = node
                self.son[node], self.son[l] = b, a
                node = l
            node = self.parent[node]
            if node == 0:
                break

    def code(self, c):
        path = []
        k = self.parent[c + self.t]
        while k != self.root:
            path.append(k & 1)
            k = self.parent[k]
        return list(reversed(path))


def posbits(n):
    p = 2
    if n > 4:
        while (1 << p) < n:
            p += 1
    return p


def compress(data, n, f):
    tree = Tree(f + 254)
    win = [0] * n
    for i in range(n - f):
        win[i] = 0x20
    out_bits = []
    r = n - f
    pos = 0
    # The window as the coder sees it: n - f spaces, then the content.
    hist = [0x20] * (n - f)
    while pos < len(data):
        look = min(f, len(data) - pos)
        best_len, best_pos = 0, 0
        seq = hist + list(data[: pos + look])
        cur = len(hist) + pos
        for dist in range(1, n):
            start = cur - dist
            if start < 0:
                break
            l = 0
            while l < look and seq[start + l] == seq[cur + l]:
                l += 1
            if l >= 3 and (l > best_len):
                best_len, best_pos = l, dist - 1
        if best_len <= 2:
            c = data[pos]
            out_bits += tree.code(c)
            tree.update(c)
            pos += 1
        else:
            c = 256 + best_len - 3
            out_bits += tree.code(c)
            tree.update(c)
            pb = posbits(n)
            out_bits += [(best_pos >> (pb - 1 - i)) & 1 for i in range(pb)]
            pos += best_len
    out_bits += [0] * 7
    out = bytearray()
    for i in range(0, len(out_bits) - len(out_bits) % 8, 8):
        b = 0
        for bit in out_bits[i : i + 8]:
            b = (b << 1) | bit
        out.append(b)
    return bytes(out)


def lfsr_bytes(count, seed=0xACE1):
    v = seed
    out = bytearray()
    for _ in range(count):
        b = 0
        for _ in range(8):
            bit = ((v >> 0) ^ (v >> 2) ^ (v >> 3) ^ (v >> 5)) & 1
            v = (v >> 1) | (bit << 15)
            b = (b << 1) | bit
        out.append(b)
    return bytes(out)


if __name__ == "__main__":
    cases = {
        "literals": (b"ABCDEFGH", 1024, 30),
        "one_match": (b"abcdefabcdefXY", 1024, 30),
    }
    for name, (data, n, f) in cases.items():
        print(name, compress(data, n, f).hex())
    if len(sys.argv) > 1 and sys.argv[1] == "rebuild":
        data = lfsr_bytes(34000)
        z = compress(data, 1024, 30)
        h = 0xCBF29CE484222325
        for b in z:
            h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
        print("rebuild", len(z), "fnv1a64=%016x" % h)
