#!/usr/bin/env python3
"""Sets a line of text with Pango and prints it as SVG outline paths.

The title images carry the product name as outlines rather than <text>, so the
pictures come out the same whatever fonts the building machine has. This is
how those outlines were made (Liberation Sans, from fonts-liberation2):

  outline-text.py X BASELINE '<span weight="bold" foreground="#23244A">Mirvak Serac</span> \
      <span foreground="#4A47B5">Studio</span>' [FONT]

prints one <path> per run of colour, with the text's left end at X and its
baseline at BASELINE, ready to paste into a picture.
"""
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
XLINK = "{http://www.w3.org/1999/xlink}href"


def shift(d, dx, dy):
    """Moves a path made of absolute M, L, C and Z commands (cairo's output)."""
    out, numbers = [], []
    for token in re.findall(r"[MLCZ]|-?[0-9.]+(?:e-?[0-9]+)?", d):
        if token in "MLCZ":
            out.append(token)
            continue
        numbers.append(float(token))
        if len(numbers) == 2:
            out.append("%g %g" % (round(numbers[0] + dx, 3), round(numbers[1] + dy, 3)))
            numbers = []
    return " ".join(out)


def main():
    x0, baseline, markup = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    font = sys.argv[4] if len(sys.argv) > 4 else "Liberation Sans 15px"
    with tempfile.NamedTemporaryFile(suffix=".svg") as out:
        subprocess.run(["pango-view", "--no-display", "--markup", "--font=" + font, "--dpi=96",
                        "--margin=0", "--text=" + markup, "--output=" + out.name], check=True)
        root = ET.parse(out.name).getroot()
    glyphs = {}
    for symbol in root.iter(SVG + "symbol"):
        path = symbol.find(SVG + "path")
        glyphs[symbol.get("id")] = path.get("d") if path is not None else ""
    for group in root.iter(SVG + "g"):
        uses = group.findall(SVG + "use")
        if not uses:
            continue
        r, g, b = (round(float(v) * 2.55) for v in re.findall(r"rgb\(([0-9.]+)%,([0-9.]+)%,([0-9.]+)%\)", group.get("style"))[0])
        parts = []
        for use in uses:
            ux, uy = float(use.get("x")), float(use.get("y"))
            parts.append(shift(glyphs[use.get(XLINK).lstrip("#")], x0 + ux, baseline + uy - float(uses[0].get("y"))))
        print('  <path fill="#%02X%02X%02X" d="%s"/>' % (r, g, b, " ".join(p for p in parts if p)))


if __name__ == "__main__":
    main()
