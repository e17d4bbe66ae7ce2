// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vell::backend {

// Decodes a command's arguments object key by key, reading it in place. The first failure is kept and every later
// read returns nothing, so a handler reads all its keys and then checks `ok()` once.
class Args
{
public:
    Args(QString command, const Json &arguments);
    Args(QString command, Json &&arguments) = delete; // would outlive its arguments

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Required keys: absent is "missing required key"; null or another type is a type error.
    std::optional<bool> boolean(const char *key);
    std::optional<QString> string(const char *key);
    std::optional<double> number(const char *key);
    // One of `allowed` (an enumeration travelling as a lower-case string).
    std::optional<QString> oneOf(const char *key, const QStringList &allowed);
    // Absent or null reads as absent without failing.
    std::optional<double> optionalNumber(const char *key);

    // A required object whose fields are decoded with the returned child; the child's failures
    // ("missing field `x`", type errors) are reported against `key`.
    Args object(const char *key);
    std::optional<QString> field(const char *name); // inside object(): a required string field
    std::optional<QString> optionalField(const char *name); // absent or null: absent

    // The decoder's own phrase for a value, as in "invalid type: string \"x\", expected a boolean".
    static QString describe(const Json &value);

private:
    Args(QString command, QString parentKey, const Json &arguments, Args *parent);
    const Json *lookup(const char *key, bool required);
    void fail(const QString &key, const QString &reason);
    template<typename T, typename Check, typename Get>
    std::optional<T> read(const char *key, const char *expected, Check check, Get get);

    QString m_command;
    QString m_parentKey;
    const Json *m_args; // not copied: the arguments outlive their decoding
    Args *m_parent = nullptr;
    QString m_error;
};

} // namespace vell::backend
