#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes the import's large files, the same bytes on every run (seeded):
#   rel-first-N.csv     a relationship tree of N nodes, four children a node, parents first
#   rel-shuffled-N.csv  the same lines in a shuffled order
#   level-N.txt         a level tree of N nodes (tab delimited, five levels), an upper cell
#                       given only on the first line under it
#   chain-N.csv         a chain of N nodes, each the parent of the next
# usage: make_files.py OUTDIR N [N...]   (chain files take N as their length too)
import os
import random
import sys


def relationship(n):
    lines = []
    for i in range(1, n + 1):
        parent = (i - 2) // 4 + 1 if i > 1 else 0
        lines.append("N%d,%s,Node %d,%d\n" % (i, "N%d" % parent if parent else "", i, i % 1000))
    return lines


def level(n):
    # Depth first: five children a node below the top level, leaves at level 5.
    lines = []
    count = 0
    def visit(depth, path):
        nonlocal count
        if count >= n:
            return
        cells = [""] * 5
        cells[depth - 1] = "Item %d" % count
        count += 1
        lines.append("\t".join(cells) + "\t%d\n" % (count % 977))
        if depth < 5:
            for _ in range(5):
                visit(depth + 1, path)
    while count < n:
        visit(1, [])
    return lines


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for n in map(int, sys.argv[2:]):
        rel = relationship(n)
        with open(os.path.join(out, "rel-first-%d.csv" % n), "w", newline="") as f:
            f.writelines(rel)
        shuffled = list(rel)
        random.Random(n).shuffle(shuffled)
        with open(os.path.join(out, "rel-shuffled-%d.csv" % n), "w", newline="") as f:
            f.writelines(shuffled)
        with open(os.path.join(out, "level-%d.txt" % n), "w", newline="") as f:
            f.writelines(level(n))
        with open(os.path.join(out, "chain-%d.csv" % n), "w", newline="") as f:
            f.writelines("C%d,%s\n" % (i, "C%d" % (i - 1) if i else "") for i in range(n))


if __name__ == "__main__":
    main()
