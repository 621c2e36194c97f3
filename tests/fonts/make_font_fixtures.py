#!/usr/bin/python3
"""Makes the font tests' fixtures from Debian's fonts.

    make_font_fixtures.py OUT [CJK-CHARACTERS]   fonts into the folder OUT
    make_font_fixtures.py --kerning FONT         FONT's GPOS kerning pairs

Fonts: DejaVu Sans as TrueType, WOFF (fontTools) and WOFF2 (woff2_compress),
Cantarell and Nimbus Sans (CFF), and a subset of Noto Sans CJK with the
first CJK-CHARACTERS ideographs (CID-keyed CFF; default 1500).

The kerning pairs, one "left right value" line each, are read from the "kern"
feature's pair adjustments by fontTools: the first value given for a pair
wins, zero values and glyphs no character maps to are left out.
"""

import os
import shutil
import subprocess
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CANTARELL = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"
NIMBUS = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


def make_fonts(out, cjk_characters):
    shutil.copy(DEJAVU, os.path.join(out, "dejavu-sans.ttf"))
    woff = TTFont(DEJAVU)
    woff.flavor = "woff"
    woff.save(os.path.join(out, "dejavu-sans.woff"))
    subprocess.run(["woff2_compress", os.path.join(out, "dejavu-sans.ttf")], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copy(CANTARELL, os.path.join(out, "cantarell.otf"))
    shutil.copy(NIMBUS, os.path.join(out, "nimbus-sans.otf"))

    cjk = TTFont(NOTO_CJK, fontNumber=0)
    ideographs = sorted(c for c in cjk.getBestCmap() if 0x4E00 <= c <= 0x9FFF)[:cjk_characters]
    options = subset.Options()
    options.layout_features = ["kern"]
    options.hinting = False
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=ideographs + list(range(0x20, 0x7F)))
    subsetter.subset(cjk)
    cjk.save(os.path.join(out, "noto-sans-cjk.otf"))


def kerning(path):
    font = TTFont(path)
    order = font.getGlyphOrder()
    index = {name: i for i, name in enumerate(order)}
    mapped = {index[name] for name in font.getBestCmap().values()}
    pairs = {}

    def offer(left, right, value):
        if value and left in mapped and right in mapped and (left, right) not in pairs:
            pairs[(left, right)] = value

    gpos = font["GPOS"].table
    lookups = sorted({i for record in gpos.FeatureList.FeatureRecord if record.FeatureTag == "kern"
                      for i in record.Feature.LookupListIndex})
    for i in lookups:
        lookup = gpos.LookupList.Lookup[i]
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                if sub.ExtensionLookupType != 2:
                    continue
                sub = sub.ExtSubTable
            elif lookup.LookupType != 2:
                continue
            if not (sub.ValueFormat1 & 4):
                continue
            covered = [index[name] for name in sub.Coverage.glyphs]
            if sub.Format == 1:
                for first, pair_set in zip(covered, sub.PairSet):
                    for record in pair_set.PairValueRecord:
                        offer(first, index[record.SecondGlyph], getattr(record.Value1, "XAdvance", 0))
            elif sub.Format == 2:
                classes1 = {index[g]: c for g, c in sub.ClassDef1.classDefs.items()}
                classes2 = {index[g]: c for g, c in sub.ClassDef2.classDefs.items()}
                for first in covered:
                    if first not in mapped:
                        continue
                    row = sub.Class1Record[classes1.get(first, 0)]
                    for second, class2 in classes2.items():
                        if class2 >= 1:
                            offer(first, second, getattr(row.Class2Record[class2].Value1, "XAdvance", 0))
    for (left, right), value in sorted(pairs.items()):
        print(left, right, value)


if __name__ == "__main__":
    if sys.argv[1] == "--kerning":
        kerning(sys.argv[2])
    else:
        make_fonts(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1500)
