// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/i18n/languages.h"

namespace vell::i18n {

using namespace Qt::StringLiterals;

const QList<UiLanguage> &uiLanguages()
{
    static const QList<UiLanguage> languages {
        { u"zh-TW"_s, u"繁體中文"_s, u"zh-Hant-TW"_s, {} },
        { u"zh-CN"_s, u"简体中文"_s, u"zh-Hans-CN"_s, { u"zh-TW"_s } },
        { u"en"_s, u"English"_s, u"en"_s, { u"zh-TW"_s } },
        { u"ja"_s, u"日本語"_s, u"ja"_s, { u"en"_s, u"zh-TW"_s } },
        { u"ko"_s, u"한국어"_s, u"ko"_s, { u"en"_s, u"zh-TW"_s } },
        { u"es"_s, u"Español"_s, u"es"_s, { u"en"_s, u"zh-TW"_s } },
        { u"vi"_s, u"Tiếng Việt"_s, u"vi"_s, { u"en"_s, u"zh-TW"_s } },
    };
    return languages;
}

static const UiLanguage *find(const QString &code)
{
    for (const UiLanguage &language : uiLanguages()) {
        if (language.code == code)
            return &language;
    }
    return nullptr;
}

QStringList uiLanguageCodes()
{
    QStringList codes;
    for (const UiLanguage &language : uiLanguages())
        codes << language.code;
    return codes;
}

bool isUiLanguage(const QString &code)
{
    return find(code) != nullptr;
}

QString ownName(const QString &code)
{
    const UiLanguage *language = find(code);
    return language ? language->ownName : QString();
}

QString localeTag(const QString &code)
{
    const UiLanguage *language = find(code);
    return language ? language->localeTag : uiLanguages().first().localeTag;
}

QStringList lookupChain(const QString &code)
{
    const UiLanguage *language = find(code);
    QStringList chain { code };
    chain += language ? language->fallbacks : QStringList { u"en"_s, u"zh-TW"_s };
    return chain;
}

QString systemLanguage(const QStringList &preferred)
{
    for (const QString &tag : preferred) {
        const QString trimmed = tag.trimmed();
        if (trimmed.isEmpty() || trimmed == u"C" || trimmed == u"POSIX")
            continue;
        return trimmed;
    }
    return u"zh-TW"_s;
}

static QString detect(const QString &systemTag, const QString &fallback)
{
    const QString tag = (systemTag.isEmpty() ? u"zh-TW"_s : systemTag).toLower();
    if (tag.startsWith(u"zh")) {
        const bool simplified = tag.contains(u"cn") || tag.contains(u"sg") || tag.contains(u"hans");
        return simplified ? u"zh-CN"_s : u"zh-TW"_s;
    }
    for (const QString &code : { u"en"_s, u"ja"_s, u"ko"_s, u"es"_s, u"vi"_s }) {
        if (tag.startsWith(code))
            return code;
    }
    return fallback;
}

QString detectUiLanguage(const QString &systemTag)
{
    return detect(systemTag, u"en"_s);
}

QString detectGlossLanguage(const QString &systemTag)
{
    return detect(systemTag, u"zh-TW"_s);
}

QString initialDocumentLanguage()
{
    return u"zh-Hant-TW"_s;
}

QStringList interfaceFontFamilies(const QString &documentTag)
{
    const QString tag = documentTag.toLower();
    QStringList families { u"Geist Variable"_s };
    if (tag.startsWith(u"zh-hans") || tag == u"zh-cn")
        families << u"PingFang SC"_s << u"Microsoft YaHei"_s;
    else if (tag == u"ja" || tag.startsWith(u"ja-"))
        families << u"Hiragino Sans"_s << u"Hiragino Kaku Gothic ProN"_s << u"Yu Gothic UI"_s << u"Meiryo"_s;
    else if (tag == u"ko" || tag.startsWith(u"ko-"))
        families << u"Apple SD Gothic Neo"_s << u"Malgun Gothic"_s;
    else
        families << u"PingFang TC"_s << u"Microsoft JhengHei"_s;
    families << u"system-ui"_s << u"sans-serif"_s;
    return families;
}

bool wrapsBetweenWords(const QString &documentTag)
{
    const QString tag = documentTag.toLower();
    return tag == u"ko" || tag.startsWith(u"ko-");
}

} // namespace vell::i18n
