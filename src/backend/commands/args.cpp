// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/commands/args.h"

namespace vell::backend {

using namespace Qt::StringLiterals;

namespace {

const Json &emptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

} // namespace

Args::Args(QString command, const Json &arguments)
    : m_command(std::move(command))
    , m_args(arguments.is_object() ? &arguments : &emptyObject())
{ }

Args::Args(QString command, QString parentKey, const Json &arguments, Args *parent)
    : m_command(std::move(command))
    , m_parentKey(std::move(parentKey))
    , m_args(arguments.is_object() ? &arguments : &emptyObject())
    , m_parent(parent)
{ }

QString Args::describe(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return u"null"_s;
    case Json::value_t::boolean:
        return u"boolean `%1`"_s.arg(value.get<bool>() ? u"true"_s : u"false"_s);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return u"integer `%1`"_s.arg(fromStd(value.dump()));
    case Json::value_t::number_float:
        return u"floating point `%1`"_s.arg(fromStd(value.dump()));
    case Json::value_t::string:
        return u"string %1"_s.arg(fromStd(dumpJson(value)));
    case Json::value_t::array:
        return u"sequence"_s;
    case Json::value_t::object:
        return u"map"_s;
    default:
        return u"value"_s;
    }
}

void Args::fail(const QString &key, const QString &reason)
{
    if (m_parent) {
        m_parent->fail(m_parentKey, reason);
        m_error = m_parent->m_error;
        return;
    }
    if (m_error.isEmpty())
        m_error = u"invalid args `%1` for command `%2`: %3"_s.arg(key, m_command, reason);
}

const Json *Args::lookup(const char *key, bool required)
{
    if (!ok() || (m_parent && !m_parent->ok()))
        return nullptr;
    const auto it = m_args->find(key);
    if (it == m_args->end()) {
        if (required) {
            const QString k = QString::fromUtf8(key);
            if (m_parent)
                fail(k, u"missing field `%1`"_s.arg(k));
            else
                fail(k, u"command %1 missing required key %2"_s.arg(m_command, k));
        }
        return nullptr;
    }
    return &*it;
}

template<typename T, typename Check, typename Get>
std::optional<T> Args::read(const char *key, const char *expected, Check check, Get get)
{
    const Json *v = lookup(key, true);
    if (!v)
        return std::nullopt;
    if (!check(*v)) {
        fail(QString::fromUtf8(key), u"invalid type: %1, expected %2"_s.arg(describe(*v), QString::fromUtf8(expected)));
        return std::nullopt;
    }
    return get(*v);
}

std::optional<bool> Args::boolean(const char *key)
{
    return read<bool>(
        key, "a boolean", [](const Json &v) { return v.is_boolean(); }, [](const Json &v) { return v.get<bool>(); });
}

std::optional<QString> Args::string(const char *key)
{
    return read<QString>(
        key, "a string", [](const Json &v) { return v.is_string(); },
        [](const Json &v) { return fromStd(v.get<std::string>()); });
}

std::optional<double> Args::number(const char *key)
{
    return read<double>(
        key, "f64", [](const Json &v) { return v.is_number(); }, [](const Json &v) { return v.get<double>(); });
}

std::optional<QString> Args::oneOf(const char *key, const QStringList &allowed)
{
    const auto value = read<QString>(
        key, "a string", [](const Json &v) { return v.is_string(); },
        [](const Json &v) { return fromStd(v.get<std::string>()); });
    if (!value)
        return std::nullopt;
    if (!allowed.contains(*value)) {
        QStringList quoted;
        for (const QString &a : allowed)
            quoted << u'`' + a + u'`';
        fail(QString::fromUtf8(key), u"unknown variant `%1`, expected one of %2"_s.arg(*value, quoted.join(u", "_s)));
        return std::nullopt;
    }
    return value;
}

std::optional<double> Args::optionalNumber(const char *key)
{
    const Json *v = lookup(key, false);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_number()) {
        fail(QString::fromUtf8(key), u"invalid type: %1, expected f64"_s.arg(describe(*v)));
        return std::nullopt;
    }
    return v->get<double>();
}

Args Args::object(const char *key)
{
    const Json *v = lookup(key, true);
    if (v && !v->is_object()) {
        fail(QString::fromUtf8(key), u"invalid type: %1, expected struct"_s.arg(describe(*v)));
        v = nullptr;
    }
    return Args(m_command, QString::fromUtf8(key), v ? *v : emptyObject(), this);
}

std::optional<QString> Args::field(const char *name)
{
    return string(name);
}

std::optional<QString> Args::optionalField(const char *name)
{
    const Json *v = lookup(name, false);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string()) {
        fail(QString::fromUtf8(name), u"invalid type: %1, expected a string"_s.arg(describe(*v)));
        return std::nullopt;
    }
    return fromStd(v->get<std::string>());
}

} // namespace vell::backend
