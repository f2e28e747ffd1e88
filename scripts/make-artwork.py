#!/usr/bin/env python3
"""Writes the program's artwork as SVG sources (assets/images/src) and renders
the PNGs the program embeds (assets/images). Run again after changing a
drawing; needs rsvg-convert (librsvg2-bin)."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "..", "assets", "images", "src")
OUT = os.path.join(HERE, "..", "assets", "images")

def svg(w, h, body, bg=None):
    back = f'<rect width="{w}" height="{h}" fill="{bg}"/>' if bg else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{back}{body}</svg>\n')

# A fountain of three arcing jets over a basin: the product's mark.
JETS = ('<g fill="none" stroke-linecap="round">'
        '<path d="M64 104 C64 70 64 40 64 18" stroke="#7dd3fc" stroke-width="7"/>'
        '<path d="M58 104 C50 70 34 48 18 44" stroke="#38bdf8" stroke-width="6"/>'
        '<path d="M70 104 C78 70 94 48 110 44" stroke="#38bdf8" stroke-width="6"/>'
        '<path d="M52 104 C40 86 30 80 22 80" stroke="#0ea5e9" stroke-width="4"/>'
        '<path d="M76 104 C88 86 98 80 106 80" stroke="#0ea5e9" stroke-width="4"/>'
        '</g>'
        '<circle cx="64" cy="14" r="5" fill="#e0f2fe"/>'
        '<circle cx="16" cy="44" r="4" fill="#e0f2fe"/><circle cx="112" cy="44" r="4" fill="#e0f2fe"/>'
        '<rect x="14" y="102" width="100" height="12" rx="6" fill="#1d4ed8"/>')

ICON = svg(128, 128, '<rect x="2" y="2" width="124" height="124" rx="26" fill="#0d1520"/>' + JETS)

LOGO = svg(400, 160,
           '<g transform="translate(10,16)">' + JETS + '</g>'
           '<text x="150" y="92" font-family="DejaVu Sans" font-weight="bold" font-size="64" '
           'fill="#e2e8f0">TIVAL</text>'
           '<text x="152" y="124" font-family="DejaVu Sans" font-size="18" fill="#60a5fa" '
           'letter-spacing="4">FOUNTAIN DESIGN</text>')

S = 'stroke="#e2e8f0" stroke-width="2" fill="none" stroke-linecap="round" stroke-linejoin="round"'
F = 'fill="#e2e8f0"'
TOOLBAR = {
    "open": f'<path d="M3 7h6l2 2h10v10H3z" {S}/>',
    "save": f'<path d="M4 4h13l3 3v13H4z" {S}/><rect x="8" y="4" width="8" height="5" {S}/><rect x="7" y="13" width="10" height="7" {S}/>',
    "wave": f'<path d="M2 14c3-6 5-6 8 0s5 6 8 0 4-4 4-4" {S}/>',
    "audio": f'<path d="M4 9h4l5-4v14l-5-4H4z" {S}/><path d="M16 9c1.5 1.5 1.5 4.5 0 6M19 6c3 3 3 9 0 12" {S}/>',
    "keys": f'<rect x="2" y="6" width="20" height="12" rx="2" {S}/><path d="M6 10h1M10 10h1M14 10h1M18 10h0M7 14h10" {S}/>',
    "editing": f'<path d="M4 20l4-1 11-11-3-3L5 16z" {S}/><path d="M14 6l3 3" {S}/>',
    "start": f'<path d="M6 5v14" {S}/><path d="M19 5l-10 7 10 7z" {F}/>',
    "back": f'<path d="M12 6l-7 6 7 6zM20 6l-7 6 7 6z" {F}/>',
    "play": f'<path d="M7 4l13 8-13 8z" {F}/>',
    "pause": f'<rect x="6" y="4" width="4" height="16" {F}/><rect x="14" y="4" width="4" height="16" {F}/>',
    "forward": f'<path d="M4 6l7 6-7 6zM12 6l7 6-7 6z" {F}/>',
    "end": f'<path d="M18 5v14" {S}/><path d="M5 5l10 7-10 7z" {F}/>',
    "marker": f'<path d="M6 21V4h11l-3 4 3 4H6" {S}/>',
    "palette": f'<path d="M12 3a9 9 0 1 0 0 18c1.5 0 2-1 2-2s-1-2 0-3 3 0 5-1 2-3 2-4a9 8 0 0 0-9-8z" {S}/><circle cx="7.5" cy="11" r="1.5" fill="#f87171"/><circle cx="10" cy="7" r="1.5" fill="#fbbf24"/><circle cx="15" cy="7" r="1.5" fill="#34d399"/>',
    "active": f'<path d="M12 3c4 5 6 8 6 11a6 6 0 0 1-12 0c0-3 2-6 6-11z" {S}/>',
    "sequences": f'<rect x="3" y="4" width="18" height="4" rx="1" {S}/><rect x="3" y="10" width="18" height="4" rx="1" {S}/><rect x="3" y="16" width="18" height="4" rx="1" {S}/>',
    "lyrics": f'<path d="M9 18V6l10-2v12" {S}/><circle cx="7" cy="18" r="2" {S}/><circle cx="17" cy="16" r="2" {S}/>',
    "mode": f'<circle cx="12" cy="12" r="3" {S}/><path d="M12 2v3M12 19v3M2 12h3M19 12h3M5 5l2 2M17 17l2 2M5 19l2-2M17 7l2-2" {S}/>',
    "playback": f'<rect x="3" y="5" width="18" height="14" rx="2" {S}/><path d="M10 9l5 3-5 3z" {F}/>',
    "brightness": f'<circle cx="12" cy="12" r="4" {S}/><path d="M12 2v3M12 19v3M2 12h3M19 12h3M5 5l2 2M17 17l2 2M5 19l2-2M17 7l2-2" {S}/>',
    "wave-indicator": '<path d="M1 11c2-4 3-4 5 0s3 4 5 0 3-4 5 0" stroke="#ffffff" stroke-width="2" fill="none" stroke-linecap="round"/>',
    "water-drop": '<path d="M8 2c3 4 5 6.5 5 9a5 5 0 0 1-10 0c0-2.5 2-5 5-9z" fill="#7dd3fc"/>',
}

def render(name, text, width, height=None):
    src = os.path.join(SRC, name + ".svg")
    with open(src, "w") as f:
        f.write(text)
    args = ["rsvg-convert", "-w", str(width)]
    if height:
        args += ["-h", str(height)]
    subprocess.run(args + ["-o", os.path.join(OUT, name + ".png"), src], check=True)

def main():
    os.makedirs(SRC, exist_ok=True)
    render("Tival-Logo", LOGO, 800, 320)
    render("tival", ICON, 128)
    subprocess.run(["rsvg-convert", "-w", "32", "-o", os.path.join(OUT, "32x32.png"),
                    os.path.join(SRC, "tival.svg")], check=True)
    subprocess.run(["rsvg-convert", "-w", "256", "-o", os.path.join(OUT, "128x128@2x.png"),
                    os.path.join(SRC, "tival.svg")], check=True)
    for name, body in TOOLBAR.items():
        size = 16 if name in ("wave-indicator", "water-drop") else 24
        render(name, svg(size, size, body), size * 2)


def write_ico():
    """tival.ico: the 32 px and 128×2 px renders, stored as PNG entries."""
    import struct
    entries = []
    for name, size in (("32x32.png", 32), ("128x128@2x.png", 256)):
        with open(os.path.join(OUT, name), "rb") as f:
            entries.append((size, f.read()))
    header = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    table, blobs = b"", b""
    for size, data in entries:
        dim = 0 if size >= 256 else size
        table += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    with open(os.path.join(OUT, "tival.ico"), "wb") as f:
        f.write(header + table + blobs)

if __name__ == "__main__":
    main()
    write_ico()
