// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

#include <string_view>

namespace vell {

// Objects keep their keys in insertion order: results and stored records have a documented order.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}
inline QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// Parses untrusted text without throwing; a failure gives a discarded value (`is_discarded()`).
Json parseJson(std::string_view text);
Json parseJson(const QByteArray &text);
Json parseJson(const QString &text);

// Compact JSON; invalid UTF-8 inside strings is replaced rather than thrown on.
std::string dumpJson(const Json &value);
QString dumpJsonQ(const Json &value);

// The string at `key` of an object, or `fallback` when absent or of another type.
QString stringAt(const Json &object, std::string_view key, const QString &fallback = {});

} // namespace vell

Q_DECLARE_METATYPE(vell::Json)
