// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/launchmessage.h"

#include "core/json.h"

namespace vell::backend {

std::optional<QByteArray> launchMessage(const QStringList &urls)
{
    Json message = Json::object();
    message["urls"] = Json::array();
    for (const QString &u : urls)
        message["urls"].push_back(toStd(u));
    const std::string line = dumpJson(message) + '\n';
    if (line.size() > jsonlimits::message.maxBytes)
        return std::nullopt;
    return QByteArray(line.data(), qsizetype(line.size()));
}

std::optional<QStringList> parseLaunchMessage(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.size() >= qsizetype(jsonlimits::message.maxBytes) || line.contains('\n'))
        return std::nullopt;
    const Json message = parseJson(line.toByteArray(), jsonlimits::message);
    if (!message.is_object())
        return std::nullopt;
    QStringList urls;
    if (const auto it = message.find("urls"); it != message.end()) {
        if (!it->is_array())
            return std::nullopt;
        for (const Json &u : *it) {
            if (!u.is_string())
                return std::nullopt;
            urls << fromStd(u.get_ref<const std::string &>());
        }
    }
    return urls;
}

} // namespace vell::backend
