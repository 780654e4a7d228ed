#!/usr/bin/env python3
"""Writes COUNT inputs mutated from a fuzz corpus, the same ones for the same seed.

    mutate.py SEED COUNT CORPUS_DIR OUT_DIR [SNIPPET...]

./orvex test runs every fuzz target over these (libFuzzer with -runs=0 executes each input once,
under the sanitizers and its per-input timeout), so that every run tries the same inputs: the
coverage-guided search of ./orvex fuzz depends on timing inside JUCE and is not repeatable.
Mutations are the usual blind ones (bits, bytes, ranges, splices, cut-offs, the sizes and counts
a header holds set to edge values) plus text snippets for the formats that are text.
"""
import os
import random
import struct
import sys

EDGE_VALUES_32 = [0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                  0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF]


def mutate_once(data, rng, corpus, snippets):
    data = bytearray(data)
    choice = rng.randrange(10)
    if not data:
        return bytearray(rng.randbytes(rng.randrange(1, 64)))
    if choice == 0:  # flip bits
        for _ in range(rng.randrange(1, 9)):
            i = rng.randrange(len(data))
            data[i] ^= 1 << rng.randrange(8)
    elif choice == 1:  # random bytes
        for _ in range(rng.randrange(1, 9)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    elif choice == 2:  # a 16- or 32-bit field set to an edge value, either byte order
        width = rng.choice([2, 4])
        if len(data) >= width:
            i = rng.randrange(len(data) - width + 1)
            value = rng.choice(EDGE_VALUES_32) & ((1 << (8 * width)) - 1)
            fmt = ('<' if rng.randrange(2) else '>') + ('H' if width == 2 else 'I')
            data[i:i + width] = struct.pack(fmt, value)
    elif choice == 3:  # delete a range
        i = rng.randrange(len(data))
        del data[i:i + rng.randrange(1, 64)]
    elif choice == 4:  # duplicate a range
        i = rng.randrange(len(data))
        piece = data[i:i + rng.randrange(1, 256)]
        j = rng.randrange(len(data) + 1)
        data[j:j] = piece
    elif choice == 5:  # insert random bytes
        j = rng.randrange(len(data) + 1)
        data[j:j] = rng.randbytes(rng.randrange(1, 32))
    elif choice == 6:  # cut off the end
        del data[rng.randrange(len(data)):]
    elif choice == 7:  # splice with another input
        other = rng.choice(corpus)
        if other:
            data = data[:rng.randrange(len(data) + 1)] + other[rng.randrange(len(other)):]
    elif choice == 8 and snippets:  # a text snippet
        j = rng.randrange(len(data) + 1)
        data[j:j] = rng.choice(snippets)
    else:  # repeat a range many times
        i = rng.randrange(len(data))
        piece = data[i:i + rng.randrange(1, 16)]
        j = rng.randrange(len(data) + 1)
        data[j:j] = piece * rng.randrange(2, 200)
    return data


def main():
    seed, count, corpus_dir, out_dir = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    snippets = [s.encode() for s in sys.argv[5:]]
    names = sorted(os.listdir(corpus_dir))
    corpus = [open(os.path.join(corpus_dir, n), 'rb').read() for n in names]
    rng = random.Random(seed)
    os.makedirs(out_dir, exist_ok=True)
    for k in range(count):
        data = rng.choice(corpus)
        for _ in range(rng.choice([1, 1, 2, 3, 5, 8])):
            data = mutate_once(data, rng, corpus, snippets)
        with open(os.path.join(out_dir, '%06d' % k), 'wb') as f:
            f.write(data[:1 << 20])


if __name__ == '__main__':
    main()
