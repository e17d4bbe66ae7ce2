// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/settings/theme.h"

#include <QRegularExpression>

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

Json Theme::toJson() const
{
    Json json = Json::object();
    json["dark"] = dark;
    json["bg"] = toStd(bg);
    json["panel"] = toStd(panel);
    json["text"] = toStd(text);
    json["muted"] = toStd(muted);
    json["unsung"] = toStd(unsung);
    json["sung"] = toStd(sung);
    json["sungOnBlack"] = toStd(sungOnBlack);
    json["accent"] = toStd(accent);
    json["line"] = toStd(line);
    json["onAccent"] = toStd(onAccent);
    return json;
}

namespace theme {

static Theme row(const QString &id, bool dark, const QString &bg, const QString &panel, const QString &text,
    const QString &muted, const QString &unsung, const QString &sung, const QString &sungOnBlack, const QString &accent,
    const QString &line)
{
    return { id, dark, bg, panel, text, muted, unsung, sung, sungOnBlack, accent, line, onAccentFor(accent) };
}

const QList<Theme> &builtIns()
{
    static const QList<Theme> themes {
        row(u"strawberry"_s, true, u"#1A1417"_s, u"#241B20"_s, u"#F7EEF1"_s, u"#BBA9B0"_s, u"rgba(247,238,241,.42)"_s,
            u"#FF7C95"_s, u"#FF7C95"_s, u"#FF7C95"_s, u"rgba(247,238,241,.11)"_s),
        row(u"blueberry"_s, true, u"#11152A"_s, u"#1A2038"_s, u"#EDF0FF"_s, u"#A6ADCD"_s, u"rgba(237,240,255,.40)"_s,
            u"#93AAFF"_s, u"#93AAFF"_s, u"#93AAFF"_s, u"rgba(237,240,255,.11)"_s),
        row(u"plain"_s, true, u"#111113"_s, u"#1B1B1F"_s, u"#F4F4F5"_s, u"#A1A1AA"_s, u"rgba(244,244,245,.36)"_s,
            u"#FFFFFF"_s, u"#FFFFFF"_s, u"#E8A14C"_s, u"rgba(244,244,245,.10)"_s),
        row(u"matcha"_s, false, u"#E9F0E3"_s, u"#F7FAF3"_s, u"#1C2917"_s, u"#53634C"_s, u"rgba(28,41,23,.40)"_s,
            u"#397A27"_s, u"#9BD67F"_s, u"#397A27"_s, u"rgba(28,41,23,.11)"_s),
        row(u"honey"_s, false, u"#FBF0D2"_s, u"#FFFAEA"_s, u"#2A1F10"_s, u"#6B5838"_s, u"rgba(42,31,16,.40)"_s,
            u"#B35C00"_s, u"#FFB547"_s, u"#B35C00"_s, u"rgba(42,31,16,.11)"_s),
        row(u"milk"_s, false, u"#F5F5F7"_s, u"#FFFFFF"_s, u"#18181B"_s, u"#5F5F69"_s, u"rgba(24,24,27,.36)"_s,
            u"#CF3457"_s, u"#FF7C95"_s, u"#CF3457"_s, u"rgba(24,24,27,.10)"_s),
    };
    return themes;
}

QStringList ids()
{
    QStringList list;
    for (const Theme &t : builtIns())
        list << t.id;
    list << u"custom"_s;
    return list;
}

std::optional<Theme> builtIn(const QString &id)
{
    for (const Theme &t : builtIns()) {
        if (t.id == id)
            return t;
    }
    return std::nullopt;
}

static int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<Rgb> parseHex(const QString &color)
{
    QString digits = color.startsWith(u'#') ? color.mid(1) : color;
    if (digits.size() == 3) {
        const QChar expanded[] = { digits[0], digits[0], digits[1], digits[1], digits[2], digits[2] };
        digits = QString(expanded, 6);
    }
    if (digits.size() != 6)
        return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(digits[2 * i]);
        const int low = hexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        channels[i] = high * 16 + low;
    }
    return Rgb { channels[0], channels[1], channels[2] };
}

static double linear(int channel)
{
    const double v = channel / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double relativeLuminance(Rgb color)
{
    return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
}

bool isDarkLuminance(double luminance)
{
    return luminance < 0.3;
}

QString onAccentForLuminance(double luminance)
{
    return luminance > 0.3 ? u"#151215"_s : u"#FFFFFF"_s;
}

QString onAccentFor(const QString &accent)
{
    return onAccentForLuminance(relativeLuminance(parseHex(accent).value_or(Rgb {})));
}

static QString hex2(int v)
{
    return QString::number(v, 16).rightJustified(2, u'0');
}

static QString rgba(Rgb c, const QString &alpha)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.r).arg(c.g).arg(c.b).arg(alpha);
}

// Halves go up, as Math.round does: 247.5 -> 248.
static int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

Theme custom(const CustomColors &colors)
{
    const Rgb bg = parseHex(colors.bg).value_or(Rgb {});
    const Rgb text = parseHex(colors.text).value_or(Rgb {});
    const bool dark = isDarkLuminance(relativeLuminance(bg));
    const double fraction = dark ? 0.07 : 0.03;
    const auto mix = [fraction](int from, int to) { return roundHalfUp(from + (to - from) * fraction); };
    const QString panel = u"#"_s + hex2(mix(bg.r, text.r)) + hex2(mix(bg.g, text.g)) + hex2(mix(bg.b, text.b));

    Theme t;
    t.id = u"custom"_s;
    t.dark = dark;
    t.bg = colors.bg;
    t.panel = panel;
    t.text = colors.text;
    t.muted = rgba(text, u".66"_s);
    t.unsung = rgba(text, u".40"_s);
    t.line = rgba(text, u".11"_s);
    t.sung = colors.sung;
    t.sungOnBlack = colors.sung;
    t.accent = colors.sung;
    t.onAccent = onAccentFor(colors.sung);
    return t;
}

Theme resolve(const QString &id, const CustomColors &colors)
{
    if (id == u"custom")
        return custom(colors);
    return builtIn(id).value_or(builtIns().first());
}

QColor toColor(const QString &token)
{
    if (const auto rgb = parseHex(token); rgb && token.startsWith(u'#'))
        return QColor(rgb->r, rgb->g, rgb->b);
    static const QRegularExpression pattern(
        u"^rgba\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d*\\.?\\d+)\\s*\\)$"_s);
    const QRegularExpressionMatch m = pattern.match(token);
    if (!m.hasMatch())
        return {};
    const auto channel = [&m](int i) { return std::min(255, m.captured(i).toInt()); };
    QColor color(channel(1), channel(2), channel(3));
    color.setAlphaF(float(std::clamp(m.captured(4).toDouble(), 0.0, 1.0)));
    return color;
}

} // namespace theme

} // namespace vell
