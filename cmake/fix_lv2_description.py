#!/usr/bin/python3
"""Mends what JUCE 7.0.5's LV2 wrapper writes into the plug-in's description (dsp.ttl).

- Choice lists: the wrapper declares a choice parameter's range in real units (0 to N-1) but
  writes the scale points of its entries as normalised values (0, 1/(N-1), ..., 1). A host
  that offers the entries by those points sends 0.5 for the second of three choices, which
  the plug-in reads as a value between entries. The points are respaced over the declared
  range, so entry i carries the value minimum + i * (maximum - minimum) / (N - 1).
- Class: the wrapper calls every effect a plain lv2:Plugin; hosts file this one under delays
  when it is an lv2:DelayPlugin (the manifest keeps lv2:Plugin, by which hosts find it).
- Maintainer: the wrapper writes the e-mail address as <name@host>, a relative address that
  hosts resolve to a file inside the bundle; it becomes <mailto:name@host>.

usage: fix_lv2_description.py BUNDLE/dsp.ttl
"""
import re
import sys

path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    text = f.read()


def respace(match):
    block = match.group(0)
    low = float(re.search(r"lv2:minimum\s+([-0-9.eE+]+)", block).group(1))
    high = float(re.search(r"lv2:maximum\s+([-0-9.eE+]+)", block).group(1))
    points = re.findall(r"rdf:value\s+[-0-9.eE+]+", block)
    if len(points) < 2:
        return block
    index = iter(range(len(points)))

    def value(_):
        i = next(index)
        v = low + i * (high - low) / (len(points) - 1)
        return "rdf:value " + (str(int(v)) if v == int(v) else repr(v))

    return re.sub(r"rdf:value\s+[-0-9.eE+]+", value, block)


# One parameter description: from "a lv2:Parameter" to its closing " ." line.
fixed = re.sub(r"a lv2:Parameter ;(?:(?!\n\n).)*?lv2:enumeration.*?\]\s*\.", respace, text, flags=re.S)
# The plug-in itself is the one subject described as "a lv2:Plugin".
fixed = re.sub(r"^(\s*)a lv2:Plugin ;$", r"\1a lv2:DelayPlugin ;", fixed, flags=re.M)
fixed = re.sub(r"foaf:mbox <(?!mailto:)([^>]+)>", r"foaf:mbox <mailto:\1>", fixed)
if fixed != text:
    with open(path, "w", encoding="utf-8") as f:
        f.write(fixed)
