// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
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

// Bounds on JSON from outside (answers, store entries, command arguments, socket messages).
// Object lookups are linear in the number of keys, so the keys of one object are bounded too;
// nesting is bounded so that copying and comparing values never recurses deeply.
struct JsonLimits {
    std::size_t maxBytes = 64u << 20;
    int maxDepth = 64;
    std::size_t maxKeys = 20000; // members of one object
    std::size_t maxElements = 1u << 20; // elements of one array
};

namespace jsonlimits {
// LRCLIB and service answers: real ones are kilobytes.
inline constexpr JsonLimits answer { 4u << 20, 64, 20000, 1u << 16 };
// One entry of the key-value store.
inline constexpr JsonLimits store { 64u << 20, 64, 20000, 1u << 16 };
// A command's arguments object.
inline constexpr JsonLimits command { 1u << 20, 64, 1000, 1u << 16 };
// A launch message on the local socket.
inline constexpr JsonLimits message { 64u << 10, 8, 16, 256 };
} // namespace jsonlimits

// Parses untrusted text without throwing; a failure (bad syntax, or a bound exceeded) gives a
// discarded value (`is_discarded()`). Parsing and building are linear in the text's length;
// a repeated key keeps its last value, as the default parser does.
Json parseJson(std::string_view text, const JsonLimits &limits = {});
Json parseJson(const QByteArray &text, const JsonLimits &limits = {});
Json parseJson(const QString &text, const JsonLimits &limits = {});

// True when `value` nests deeper than `maxDepth` (a scalar has depth 0). Iterative.
bool nestsDeeperThan(const Json &value, int maxDepth);

// Appends a member to an object without looking the key up: for callers that build an object
// from keys already known to be distinct (a map's keys), which keeps building linear.
void appendMember(Json &object, std::string key, Json value);

// Compact JSON; invalid UTF-8 inside strings is replaced rather than thrown on.
std::string dumpJson(const Json &value);
QString dumpJsonQ(const Json &value);

// What QML and item properties read, as Qt's own JSON gives it: objects become maps, arrays lists,
// integers qlonglong, other numbers doubles, null a null pointer.
QVariant toVariant(const Json &value);

// The string at `key` of an object, or `fallback` when absent or of another type.
QString stringAt(const Json &object, std::string_view key, const QString &fallback = {});
// The integral number at `key` within [min, max], or nullopt when absent, fractional, not a
// number or out of range (a float such as 1e300 is never converted).
std::optional<qint64> integerAt(const Json &object, std::string_view key, qint64 min, qint64 max);
std::optional<qint64> integerIn(const Json &value, qint64 min, qint64 max);

} // namespace vell

Q_DECLARE_METATYPE(vell::Json)
