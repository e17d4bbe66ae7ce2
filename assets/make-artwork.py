#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the logo mark, the application icon and the tray image as SVG and renders the PNGs beside them.
# A one-off tool for whoever changes the artwork; the build only uses the committed files.
# Rendering needs rsvg-convert (Debian librsvg2-bin).
import math
import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent


def num(v):
    return ('%.2f' % v).rstrip('0').rstrip('.')


def ellipse_top(cx, cy, rx, ry, phi_deg, x):
    """Upper crossing of the vertical line at x with an ellipse rotated by phi_deg."""
    p = math.radians(phi_deg)
    c, s = math.cos(p), math.sin(p)
    dx = x - cx
    a = (s / rx) ** 2 + (c / ry) ** 2
    b = 2 * dx * c * s * (1 / rx ** 2 - 1 / ry ** 2)
    k = (dx * c / rx) ** 2 + (dx * s / ry) ** 2 - 1
    return cy + (-b - math.sqrt(b * b - 4 * a * k)) / (2 * a)


def bubble():
    # A pill of 216 x 112 with a tail at the lower left.
    r, top, bottom = 56, 12, 124
    cy = (top + bottom) / 2
    left, right = 12 + r, 228 - r
    t = math.radians(124)
    jx, jy = left + r * math.cos(t), cy + r * math.sin(t)
    return (f'M{num(left)} {top}H{num(right)}A{r} {r} 0 0 1 {num(right)} {bottom}H104'
            f'C92 136 72 148 36 152C42 142 {num(jx + 9)} {num(jy + 7)} {num(jx)} {num(jy)}'
            f'A{r} {r} 0 0 1 {num(left)} {top}Z')


def note(cx, cy, rx, ry, tilt, stem, top, flag):
    # One outline: stem, flag and head, so that it can be cut out of the bubble with even-odd filling.
    x1 = cx + rx * 0.93
    x0 = x1 - stem
    y0 = ellipse_top(cx, cy, rx, ry, tilt, x0)
    y1 = ellipse_top(cx, cy, rx, ry, tilt, x1)
    u = flag / 25
    return (f'M{num(x0)} {num(y0)}V{num(top)}H{num(x1)}'
            f'C{num(x1 + 4 * u)} {num(top + 14 * u)} {num(x1 + flag)} {num(top + 20 * u)} '
            f'{num(x1 + flag * 0.9)} {num(top + 46 * u)}'
            f'C{num(x1 + flag * 0.75)} {num(top + 34 * u)} {num(x1 + 8 * u)} {num(top + 28 * u)} '
            f'{num(x1)} {num(top + 27 * u)}'
            f'V{num(y1)}A{num(rx)} {num(ry)} {num(tilt)} 1 1 {num(x0)} {num(y0)}Z')


def bar(x0, x1, y, h):
    r = h / 2
    return (f'M{num(x0 + r)} {num(y)}H{num(x1 - r)}A{num(r)} {num(r)} 0 0 1 {num(x1 - r)} {num(y + h)}'
            f'H{num(x0 + r)}A{num(r)} {num(r)} 0 0 1 {num(x0 + r)} {num(y)}Z')


# The mark: a speech bubble with a note and two lyric lines cut out of it.
MARK = bubble() + note(78, 92, 18.5, 13.5, -22, 8.5, 30, 25) + bar(132, 200, 48, 14) + bar(132, 176, 76, 14)
# The tray glyph keeps only the note, larger, so that it still reads at 22 pixels.
TRAY = bubble() + note(104, 96, 23, 16.5, -22, 11, 26, 30)


def svg(width, height, body, view_box=None):
    vb = view_box or f'0 0 {width} {height}'
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="{vb}">\n'
            f'{body}</svg>\n')


def write(rel, text):
    path = HERE / rel
    path.write_text(text)
    return path


def render(src, dst, width, height):
    subprocess.run(['rsvg-convert', '-w', str(width), '-h', str(height), '-o', str(HERE / dst), str(src)],
                   check=True)


def main():
    logo = write('logo/logo-mark.svg', svg(240, 160, f'  <path fill="#000" fill-rule="evenodd" d="{MARK}"/>\n'))
    render(logo, 'logo/logo-mark.png', 240, 160)

    # Icon: the mark in the strawberry accent on a dark plum tile with a soft violet and teal glow.
    icon_body = (
        '  <defs>\n'
        '    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">\n'
        '      <stop offset="0" stop-color="#2A1C2C"/>\n'
        '      <stop offset="1" stop-color="#141219"/>\n'
        '    </linearGradient>\n'
        '    <radialGradient id="violet" cx="0.2" cy="0.2" r="0.7">\n'
        '      <stop offset="0" stop-color="#50305C" stop-opacity="0.9"/>\n'
        '      <stop offset="1" stop-color="#50305C" stop-opacity="0"/>\n'
        '    </radialGradient>\n'
        '    <radialGradient id="teal" cx="0.85" cy="0.9" r="0.6">\n'
        '      <stop offset="0" stop-color="#17505E" stop-opacity="0.9"/>\n'
        '      <stop offset="1" stop-color="#17505E" stop-opacity="0"/>\n'
        '    </radialGradient>\n'
        '    <linearGradient id="mark" x1="0" y1="0" x2="1" y2="1">\n'
        '      <stop offset="0" stop-color="#FF9AAE"/>\n'
        '      <stop offset="1" stop-color="#FF6F8A"/>\n'
        '    </linearGradient>\n'
        '  </defs>\n'
        '  <rect x="24" y="24" width="464" height="464" rx="112" fill="url(#tile)"/>\n'
        '  <rect x="24" y="24" width="464" height="464" rx="112" fill="url(#violet)"/>\n'
        '  <rect x="24" y="24" width="464" height="464" rx="112" fill="url(#teal)"/>\n'
        f'  <path transform="translate(64 125) scale(1.6)" fill="url(#mark)" fill-rule="evenodd" d="{MARK}"/>\n')
    icon = write('icons/app.svg', svg(512, 512, icon_body))
    render(icon, 'icons/app-256.png', 256, 256)
    render(icon, 'icons/app-512.png', 512, 512)

    # Tray: a dark glyph on transparency, 44 x 44 (and 88 x 88), the bubble centred with a little margin.
    tray = write('icons/tray.svg',
                 svg(44, 44, f'  <path fill="#000" fill-rule="evenodd" d="{TRAY}"/>\n', view_box='0 -38 240 240'))
    render(tray, 'icons/tray.png', 44, 44)
    render(tray, 'icons/tray@2x.png', 88, 88)


if __name__ == '__main__':
    main()
