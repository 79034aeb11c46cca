#!/usr/bin/env python3
"""Writes the SVG sources of the program's artwork and renders them into
assets/images/ with korvinet-svg2png (build it first: cmake --build <dir>
--target korvinet-svg2png).

    tools/artwork/render.py BUILD_DIR
"""
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SVG = os.path.join(ROOT, "tools/artwork/svg")
OUT = os.path.join(ROOT, "assets/images")
L10N = os.path.join(ROOT, "lib/l10n")

LATIN = "URW Gothic"
CJK = "Noto Sans CJK SC"

BRANDS = {
    "korvinet": {"accent": "#0EBA6C", "accent2": "#19D68A", "deep": "#0A8F54", "text": "#FFFFFF",
                 "page": "#122439",
                 "tag_en": "Fast · Private · Everywhere", "tag_zh": "快速 · 私密 · 随处畅连"},
    "tesmo": {"accent": "#F8B500", "accent2": "#FFCF4A", "deep": "#C98F00", "text": "#111111",
              "page": "#F2F2F7",
              "tag_en": "Your network, lighter", "tag_zh": "让网络更轻快"},
}


def brand_names():
    """Each brand's name in each language, as the window shows it: the
    translation "app_name_<brand>" of the built-in translation files."""
    names = {}
    for lang in ("en", "zh_hans"):
        with open(os.path.join(L10N, lang + ".json"), encoding="utf-8") as f:
            texts = json.load(f)
        for brand in BRANDS:
            key = "app_name_" + brand
            if key not in texts:
                sys.exit(f"lib/l10n/{lang}.json has no {key}")
            names[(brand, lang)] = texts[key]
    return names


NAMES = brand_names()


def svg(w, h, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs>{defs}</defs>{body}</svg>')


def grad(gid, a, b, x2="0", y2="1"):
    return (f'<linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{a}"/><stop offset="1" stop-color="{b}"/></linearGradient>')


def mark(brand, x, y, size, mono=None):
    """The brand mark drawn in a 256 box, scaled to size at (x, y)."""
    b = BRANDS[brand]
    s = size / 256.0
    fill = mono or f"url(#m{brand})"
    ink = mono and "none"
    if brand == "korvinet":
        glyph = "#FFFFFF" if not mono else "#000000"
        cut = "" if not mono else ' opacity="0"'
        shape = ('<path d="M128 20 L216 54 V122 C216 178 178 218 128 236 C78 218 40 178 40 122 V54 Z" '
                 f'fill="{fill}"/>')
        inner = (f'<g fill="none" stroke="{glyph}" stroke-width="22" stroke-linecap="round" '
                 f'stroke-linejoin="round"{cut}>'
                 '<path d="M102 78 V178"/><path d="M160 78 L112 128 L160 178"/></g>'
                 f'<circle cx="176" cy="128" r="11" fill="{glyph}"{cut}/>')
        if mono:
            # Status-bar form: outline shield with the letter, all one ink.
            shape = ('<path d="M128 20 L216 54 V122 C216 178 178 218 128 236 C78 218 40 178 40 122 V54 Z" '
                     'fill="none" stroke="#000000" stroke-width="18" stroke-linejoin="round"/>')
            inner = ('<g fill="none" stroke="#000000" stroke-width="22" stroke-linecap="round" '
                     'stroke-linejoin="round"><path d="M102 82 V174"/><path d="M158 82 L114 128 L158 174"/></g>')
    else:
        glyph = "#1A1A1A" if not mono else "#000000"
        shape = ('<path d="M128 18 C136 18 142 20 149 24 L207 58 C221 66 228 78 228 94 V162 C228 178 221 190 207 198 '
                 'L149 232 C136 240 120 240 107 232 L49 198 C35 190 28 178 28 162 V94 C28 78 35 66 49 58 L107 24 '
                 'C114 20 120 18 128 18 Z" ' + (f'fill="{fill}"/>' if not mono else
                                                'fill="none" stroke="#000000" stroke-width="18"/>'))
        inner = (f'<g fill="none" stroke="{glyph}" stroke-width="22" stroke-linecap="round">'
                 '<path d="M84 96 H172"/><path d="M128 96 V180"/></g>'
                 f'<path d="M76 70 A72 72 0 0 1 180 70" fill="none" stroke="{glyph}" stroke-width="9" '
                 'stroke-linecap="round" opacity="0.45"/>')
    return f'<g transform="translate({x} {y}) scale({s})">{shape}{inner}</g>'


def mark_defs(brand):
    b = BRANDS[brand]
    return grad(f"m{brand}", b["accent2"], b["deep"], "1", "1")


def write(name, content):
    path = os.path.join(SVG, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)
    return path


def app_icon(brand):
    b = BRANDS[brand]
    bg = grad("bg", "#1B3552", "#0D1B2C") if brand == "korvinet" else grad("bg", "#FFFFFF", "#ECECF1")
    body = (f'<rect x="8" y="8" width="240" height="240" rx="56" fill="url(#bg)"/>'
            + mark(brand, 40, 40, 176))
    return svg(256, 256, body, bg + mark_defs(brand))


def lockup(brand, lang, tagline):
    b = BRANDS[brand]
    w, h = 720, 200
    name = NAMES[(brand, lang)]
    family = LATIN if lang == "en" else CJK
    weight = "bold"
    size = 84 if lang == "en" else 76
    text = (f'<text x="196" y="{118 if tagline else 128}" font-family="{family}" font-weight="{weight}" '
            f'font-size="{size}" fill="{b["text"]}" letter-spacing="{2 if lang == "en" else 6}">{name}</text>')
    if tagline:
        tag = b["tag_en"] if lang == "en" else b["tag_zh"]
        text += (f'<text x="200" y="166" font-family="{LATIN if lang == "en" else CJK}" font-size="30" '
                 f'fill="{b["accent"]}" letter-spacing="1">{tag}</text>')
    elif lang == "zh_hans":
        text += (f'<text x="200" y="170" font-family="{LATIN}" font-size="28" fill="{b["accent"]}" '
                 f'letter-spacing="6">{NAMES[(brand, "en")]}</text>')
    return svg(w, h, mark(brand, 16, 16, 168) + text, mark_defs(brand))


def background_plain():
    """The init page's backdrop: the page's sky and glow without the network drawing."""
    w, h = 840, 1440
    defs = (grad("sky", "#17324F", "#0B1726")
            + '<radialGradient id="glow" cx="0.5" cy="0.38" r="0.6">'
              '<stop offset="0" stop-color="#0EBA6C" stop-opacity="0.18"/>'
              '<stop offset="1" stop-color="#0EBA6C" stop-opacity="0"/></radialGradient>')
    return svg(w, h, f'<rect width="{w}" height="{h}" fill="url(#sky)"/>'
                     f'<rect width="{w}" height="{h}" fill="url(#glow)"/>', defs)


def background():
    w, h = 840, 1440
    defs = (grad("sky", "#17324F", "#0B1726")
            + '<radialGradient id="glow" cx="0.5" cy="0.38" r="0.6">'
              '<stop offset="0" stop-color="#0EBA6C" stop-opacity="0.22"/>'
              '<stop offset="1" stop-color="#0EBA6C" stop-opacity="0"/></radialGradient>')
    waves = ""
    for i in range(14):
        y = 820 + i * 44
        amp = 40 + i * 6
        waves += (f'<path d="M-20 {y} C 200 {y - amp} 420 {y + amp} 640 {y - amp / 2} S 900 {y} 900 {y}" '
                  f'fill="none" stroke="#3FE0A0" stroke-opacity="{0.05 + i * 0.006:.3f}" stroke-width="2"/>')
    nodes = ""
    pts = [(120, 260), (300, 180), (520, 240), (700, 150), (640, 420), (210, 480), (420, 400), (760, 600),
           (90, 640), (360, 620)]
    links = [(0, 1), (1, 2), (2, 3), (2, 6), (6, 4), (4, 7), (6, 5), (5, 8), (6, 9), (9, 5), (1, 6)]
    for a, c in links:
        (x1, y1), (x2, y2) = pts[a], pts[c]
        nodes += (f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="#7FD8B6" stroke-opacity="0.12" '
                  'stroke-width="2"/>')
    for x, y in pts:
        nodes += (f'<circle cx="{x}" cy="{y}" r="5" fill="#9FF0CF" fill-opacity="0.35"/>'
                  f'<circle cx="{x}" cy="{y}" r="14" fill="none" stroke="#9FF0CF" stroke-opacity="0.10" '
                  'stroke-width="2"/>')
    body = (f'<rect width="{w}" height="{h}" fill="url(#sky)"/><rect width="{w}" height="{h}" fill="url(#glow)"/>'
            + nodes + waves)
    return svg(w, h, body, defs)


def error_art():
    # One ink only: the program tints it.
    body = ('<path d="M92 236 H236 C270 236 292 212 292 182 C292 152 270 130 242 128 C236 88 204 60 164 60 '
            'C128 60 100 82 90 114 C58 116 32 142 32 176 C32 210 58 236 92 236 Z" fill="none" stroke="#000" '
            'stroke-width="16" stroke-linejoin="round"/>'
            '<path d="M162 104 V170" stroke="#000" stroke-width="20" stroke-linecap="round"/>'
            '<circle cx="162" cy="204" r="12" fill="#000"/>'
            '<path d="M56 284 H268" stroke="#000" stroke-width="10" stroke-linecap="round" opacity="0.5"/>')
    return svg(320, 320, body)


def connection(brand, global_mode):
    b = BRANDS[brand]
    defs = (grad("disc", b["accent2"], b["deep"], "1", "1")
            + '<radialGradient id="halo" cx="0.5" cy="0.5" r="0.5">'
              f'<stop offset="0.62" stop-color="{b["accent"]}" stop-opacity="0.35"/>'
              f'<stop offset="1" stop-color="{b["accent"]}" stop-opacity="0"/></radialGradient>')
    ink = "#FFFFFF" if brand == "korvinet" else "#1A1A1A"
    body = ('<circle cx="240" cy="240" r="236" fill="url(#halo)"/>'
            '<circle cx="240" cy="240" r="170" fill="url(#disc)"/>'
            f'<circle cx="240" cy="240" r="170" fill="none" stroke="{ink}" stroke-opacity="0.18" stroke-width="6"/>')
    if global_mode:
        body += (f'<g fill="none" stroke="{ink}" stroke-width="12" stroke-linecap="round">'
                 '<circle cx="240" cy="240" r="92"/><ellipse cx="240" cy="240" rx="40" ry="92"/>'
                 '<path d="M148 240 H332"/><path d="M162 192 H318" stroke-width="8"/>'
                 '<path d="M162 288 H318" stroke-width="8"/></g>')
    else:
        body += (f'<g fill="none" stroke="{ink}" stroke-width="18" stroke-linecap="round">'
                 '<path d="M240 150 V236"/><path d="M186 180 A84 84 0 1 0 294 180"/></g>')
    return svg(480, 480, body, defs)


def loading(brand):
    b = BRANDS[brand]
    body = (f'<circle cx="160" cy="160" r="146" fill="none" stroke="{b["accent"]}" stroke-opacity="0.18" '
            'stroke-width="10"/>'
            f'<path d="M160 14 A146 146 0 0 1 306 160" fill="none" stroke="{b["accent"]}" stroke-width="10" '
            'stroke-linecap="round"/>' + mark(brand, 64, 64, 192))
    return svg(320, 320, body, mark_defs(brand))


def badge(kind, brand):
    b = BRANDS[brand]
    if kind == "free":
        defs = grad("g", "#CFD8E3", "#8E9BAE", "1", "1")
        glyph = ('<path d="M48 24 C62 38 66 52 58 66 C52 76 40 76 34 68 C26 56 34 40 48 24 Z" fill="#FFFFFF"/>'
                 '<path d="M46 70 C46 60 50 50 56 42" stroke="#8E9BAE" stroke-width="4" fill="none" '
                 'stroke-linecap="round"/>')
    elif kind == "regular":
        defs = grad("g", b["accent2"], b["deep"], "1", "1")
        glyph = ('<path d="M48 20 L56 38 L76 40 L61 53 L66 73 L48 62 L30 73 L35 53 L20 40 L40 38 Z" '
                 f'fill="{"#FFFFFF" if brand == "korvinet" else "#1A1A1A"}"/>')
    else:
        defs = grad("g", "#FFB36B", "#E5602A", "1", "1")
        glyph = ('<path d="M22 64 L18 32 L36 46 L48 24 L60 46 L78 32 L74 64 Z" fill="#FFFFFF"/>'
                 '<rect x="22" y="68" width="52" height="8" rx="3" fill="#FFFFFF"/>')
    body = ('<circle cx="48" cy="48" r="44" fill="url(#g)"/>'
            '<circle cx="48" cy="48" r="44" fill="none" stroke="#FFFFFF" stroke-opacity="0.5" stroke-width="3"/>'
            + glyph)
    return svg(96, 96, body, defs)


def plan_bg(vip):
    """The main brand's plan card face: a soft wash rising to the right,
    green for regular plans and orange for VIP ones."""
    a, b = ("#FFE3D2", "#FFFFFF") if vip else ("#D5F7E7", "#FFFFFF")
    tone = "#F6814C" if vip else "#0EBA6C"
    defs = grad("w", b, a, "1", "0")
    body = ('<rect x="0" y="0" width="720" height="160" rx="80" fill="url(#w)"/>'
            f'<path d="M420 160 C500 90 590 60 720 40 L720 160 Z" fill="{tone}" fill-opacity="0.10"/>'
            f'<path d="M520 160 C580 120 650 100 720 96 L720 160 Z" fill="{tone}" fill-opacity="0.12"/>')
    return svg(720, 160, body, defs)


def plan_price_bg():
    """The price block of the main brand's card, drawn white: the card tints
    it in its accent colour."""
    body = ('<path d="M24 4 H128 A24 24 0 0 1 152 28 V88 A24 24 0 0 1 128 112 H36 L4 116 L16 92 '
            'A24 24 0 0 1 12 84 V28 A24 24 0 0 1 24 4 Z" fill="#FFFFFF"/>')
    return svg(156, 120, body)


def masked_flag():
    body = ('<rect x="2" y="2" width="60" height="44" rx="5" fill="#3D5A7A"/>'
            '<g fill="none" stroke="#DCE6F0" stroke-width="3"><circle cx="32" cy="24" r="14"/>'
            '<ellipse cx="32" cy="24" rx="6" ry="14"/><path d="M18 24 H46"/></g>')
    return svg(64, 48, body)


def status_icon(brand, check):
    body = mark(brand, 0, 0, 44, mono="#000000")
    if check:
        body += ('<circle cx="35" cy="35" r="9" fill="#000"/>'
                 '<path d="M31 35 L34 38 L40 31" stroke="#FFF" stroke-width="2.4" fill="none" '
                 'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(44, 44, body)


def poster_background(brand):
    """The poster's default picture: the brand's colours under soft light,
    dark enough for white text and a framed code box."""
    w, h = 720, 1120
    b = BRANDS[brand]
    defs = (grad("deep", "#1A2D45" if brand == "korvinet" else "#1B2A3D", "#0B1522")
            + f'<radialGradient id="halo" cx="0.5" cy="0.2" r="0.7">'
              f'<stop offset="0" stop-color="{b["accent"]}" stop-opacity="0.35"/>'
              f'<stop offset="1" stop-color="{b["accent"]}" stop-opacity="0"/></radialGradient>')
    rings = ""
    for i in range(9):
        r = 120 + i * 70
        rings += (f'<circle cx="{w / 2}" cy="{h * 0.2}" r="{r}" fill="none" stroke="{b["accent2"]}" '
                  f'stroke-opacity="{0.16 - i * 0.015:.3f}" stroke-width="2"/>')
    ribbon = (f'<path d="M0 {h * 0.78} C {w * 0.3} {h * 0.7} {w * 0.7} {h * 0.9} {w} {h * 0.8} L {w} {h} L 0 {h} Z" '
              f'fill="{b["deep"]}" fill-opacity="0.35"/>')
    body = (f'<rect width="{w}" height="{h}" fill="url(#deep)"/><rect width="{w}" height="{h}" fill="url(#halo)"/>'
            + rings + ribbon)
    return svg(w, h, body, defs)


def jobs():
    out = []
    for brand in BRANDS:
        alias = f"alias/{brand}"
        out.append((f"{alias}/icon.png", app_icon(brand), 256, 256))
        out.append((f"{alias}/app_icon.png", status_icon(brand, False), 44, 44))
        out.append((f"{alias}/app_icon_check.png", status_icon(brand, True), 44, 44))
        for lang in ("en", "zh_hans"):
            out.append((f"{alias}/logo_{lang}.png", lockup(brand, lang, False), 720, 200))
            out.append((f"{alias}/brand_{lang}.png", lockup(brand, lang, True), 720, 200))
        theme = f"themes/{brand}"
        out.append((f"{theme}/connection.png", connection(brand, False), 480, 480))
        out.append((f"{theme}/connection_global.png", connection(brand, True), 480, 480))
        out.append((f"{theme}/loading.png", loading(brand), 320, 320))
        for kind in ("free", "regular", "vip"):
            out.append((f"{theme}/{kind}_badge.png", badge(kind, brand), 96, 96))
        out.append((f"{theme}/poster_background.jpg", poster_background(brand), 720, 1120))
    out.append(("alias/korvinet/flag.png", masked_flag(), 64, 48))
    out.append(("themes/korvinet/background.jpg", background(), 840, 1440))
    out.append(("themes/korvinet/background_plain.jpg", background_plain(), 840, 1440))
    out.append(("themes/korvinet/error.png", error_art(), 320, 320))
    out.append(("themes/korvinet/plan_bg.png", plan_bg(False), 720, 160))
    out.append(("themes/korvinet/plan_bg_vip.png", plan_bg(True), 720, 160))
    out.append(("themes/korvinet/plan_price_bg.png", plan_price_bg(), 156, 120))
    out.append(("icon.png", app_icon("korvinet"), 256, 256))
    return out


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    tool = os.path.join(argv[1], "tools", "korvinet-svg2png")
    for rel, content, w, h in jobs():
        src = write(os.path.splitext(rel)[0] + ".svg", content)
        dst = os.path.join(OUT, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        subprocess.run([tool, src, dst, str(w), str(h)], check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
