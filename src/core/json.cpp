// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vell {

namespace {

using Members = Json::object_t::Container;

// Builds the value as the parser reports it, with an explicit stack instead of recursion, and
// stops at the first bound exceeded. Members are appended in order; a hash index per object
// (once it has a few keys) finds a repeated key, so many keys cost linear time, not quadratic.
class Builder
{
public:
    explicit Builder(const JsonLimits &limits)
        : m_limits(limits)
    { }

    Json result() { return std::move(m_root); }

    bool null() { return put(Json()); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string &) { return put(Json(v)); }
    bool string(std::string &v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t &) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string &k)
    {
        Frame &frame = m_stack.back();
        Members &members = frame.value->get_ref<Json::object_t &>();
        if (const auto found = find(frame, members, k)) {
            members[*found].second = Json();
            frame.slot = &members[*found].second;
            return true;
        }
        if (members.size() >= m_limits.maxKeys)
            return false;
        if (frame.index)
            frame.index->emplace(k, members.size());
        members.emplace_back(std::move(k), Json());
        frame.slot = &members.back().second;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    struct Frame {
        Json *value = nullptr;
        Json *slot = nullptr; // an object's member waiting for its value
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };
    static constexpr std::size_t IndexFrom = 16;

    std::optional<std::size_t> find(Frame &frame, const Members &members, const std::string &k)
    {
        if (!frame.index && members.size() < IndexFrom) {
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == k)
                    return i;
            return std::nullopt;
        }
        if (!frame.index) {
            frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < members.size(); ++i)
                frame.index->emplace(members[i].first, i);
        }
        const auto it = frame.index->find(k);
        if (it == frame.index->end())
            return std::nullopt;
        return it->second;
    }

    // Where the next value goes. A pointer into the parent stays valid while the value is open:
    // the parent only grows again once this value is closed.
    Json *place()
    {
        if (m_stack.empty())
            return &m_root;
        Frame &frame = m_stack.back();
        if (frame.value->is_array()) {
            auto &elements = frame.value->get_ref<Json::array_t &>();
            if (elements.size() >= m_limits.maxElements)
                return nullptr;
            elements.emplace_back();
            return &elements.back();
        }
        return std::exchange(frame.slot, nullptr);
    }

    bool put(Json v)
    {
        Json *target = place();
        if (!target)
            return false;
        *target = std::move(v);
        return true;
    }

    bool open(Json container)
    {
        if (int(m_stack.size()) >= m_limits.maxDepth)
            return false;
        Json *target = place();
        if (!target)
            return false;
        *target = std::move(container);
        m_stack.push_back(Frame { target, nullptr, nullptr });
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    const JsonLimits &m_limits;
    Json m_root;
    std::vector<Frame> m_stack;
};

} // namespace

Json parseJson(std::string_view text, const JsonLimits &limits)
{
    if (text.size() > limits.maxBytes)
        return Json(Json::value_t::discarded);
    Builder builder(limits);
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return Json(Json::value_t::discarded);
    return builder.result();
}

Json parseJson(const QByteArray &text, const JsonLimits &limits)
{
    return parseJson(std::string_view(text.constData(), size_t(text.size())), limits);
}

Json parseJson(const QString &text, const JsonLimits &limits)
{
    // UTF-8 takes at most three bytes per UTF-16 unit: refuse before converting a huge text.
    if (size_t(text.size()) > limits.maxBytes)
        return Json(Json::value_t::discarded);
    return parseJson(text.toUtf8(), limits);
}

bool nestsDeeperThan(const Json &value, int maxDepth)
{
    std::vector<std::pair<const Json *, int>> pending { { &value, 0 } };
    while (!pending.empty()) {
        const auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured())
            continue;
        if (depth + 1 > maxDepth)
            return true;
        for (const Json &child : *v)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

void appendMember(Json &object, std::string key, Json value)
{
    if (!object.is_object())
        object = Json::object();
    object.get_ref<Json::object_t &>().Members::emplace_back(std::move(key), std::move(value));
}

std::string dumpJson(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString dumpJsonQ(const Json &value)
{
    return QString::fromStdString(dumpJson(value));
}

QVariant toVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(*it));
        return map;
    }
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const Json &item : value)
            list.append(toVariant(item));
        return list;
    }
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return qlonglong(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        if (value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qlonglong>::max()))
            return qlonglong(value.get<std::uint64_t>());
        return value.get<double>();
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::null:
        return QVariant::fromValue(nullptr);
    default:
        return {};
    }
}

QString stringAt(const Json &object, std::string_view key, const QString &fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    return fromStd(it->get_ref<const std::string &>());
}

std::optional<qint64> integerIn(const Json &value, qint64 min, qint64 max)
{
    if (value.is_number_unsigned()) {
        const auto v = value.get<Json::number_unsigned_t>();
        if (max < 0 || v > Json::number_unsigned_t(max) || (min > 0 && v < Json::number_unsigned_t(min)))
            return std::nullopt;
        return qint64(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<Json::number_integer_t>();
        if (v < min || v > max)
            return std::nullopt;
        return qint64(v);
    }
    if (value.is_number_float()) {
        // Compare as doubles first: converting a float outside qint64 is undefined behaviour.
        const double v = value.get<double>();
        if (!std::isfinite(v) || v != std::floor(v) || v < double(min) || v > double(max) || std::abs(v) >= 9.0e18)
            return std::nullopt;
        return qint64(v);
    }
    return std::nullopt;
}

std::optional<qint64> integerAt(const Json &object, std::string_view key, qint64 min, qint64 max)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return integerIn(*it, min, max);
}

} // namespace vell
