// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json.h"

namespace vell {

Json parseJson(std::string_view text)
{
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

Json parseJson(const QByteArray &text)
{
    return parseJson(std::string_view(text.constData(), size_t(text.size())));
}

Json parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

std::string dumpJson(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString dumpJsonQ(const Json &value)
{
    return QString::fromStdString(dumpJson(value));
}

QString stringAt(const Json &object, std::string_view key, const QString &fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    return fromStd(it->get<std::string>());
}

} // namespace vell
