// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/ruby.h"

#include <QTest>

using namespace vell;
using namespace Qt::StringLiterals;

using Parts = QList<RubyPart>;

namespace QTest {
template<> char *toString(const Parts &parts)
{
    QString out;
    for (const RubyPart &p : parts)
        out += p.ruby.isEmpty() ? u"[%1]"_s.arg(p.text) : u"[%1|%2]"_s.arg(p.text, p.ruby);
    return qstrdup(out.toUtf8().constData());
}
} // namespace QTest

class TestRuby : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toHiragana_data();
    void toHiragana();
    void tokenRubyParts_data();
    void tokenRubyParts();
};

void TestRuby::toHiragana_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::addRow("katakana") << u"ミルクパン"_s << u"みるくぱん"_s;
    QTest::addRow("range ends") << u"\u30A1\u30F6"_s << u"\u3041\u3096"_s;
    // ヷ (U+30F7) has no hiragana counterpart in the block, the middle dot and the prolonged
    // sound mark are no letters.
    QTest::addRow("outside the range") << u"\u30F7・ー"_s << u"\u30F7・ー"_s;
    QTest::addRow("others untouched") << u"朝 abc あ𠮷"_s << u"朝 abc あ𠮷"_s;
}

void TestRuby::toHiragana()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(vell::toHiragana(text), expected);
}

void TestRuby::tokenRubyParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("r");
    QTest::addColumn<QString>("lm");
    QTest::addColumn<QString>("lr");
    QTest::addColumn<Parts>("expected");

    // Trailing まし matches, 覚 stops it.
    QTest::addRow("目覚まし") << u"目覚まし"_s << u"めざまし"_s << QString() << QString()
                              << Parts { { u"目覚"_s, u"めざ"_s }, { u"まし"_s } };
    // Kana between Han characters stay in the core under one reading.
    QTest::addRow("繰り返す") << u"繰り返す"_s << u"くりかえす"_s << QString() << QString()
                              << Parts { { u"繰り返"_s, u"くりかえ"_s }, { u"す"_s } };
    QTest::addRow("leading and trailing kana") << u"お茶です"_s << u"おちゃです"_s << QString() << QString()
                                               << Parts { { u"お"_s }, { u"茶"_s, u"ちゃ"_s }, { u"です"_s } };
    // The dictionary form gives the stem's reading to an inflected verb.
    QTest::addRow("書いた by 書く") << u"書いた"_s << QString() << u"書く"_s << u"かく"_s
                                    << Parts { { u"書"_s, u"か"_s }, { u"いた"_s } };
    QTest::addRow("stem inside the text") << u"お書きした"_s << QString() << u"書く"_s << u"かく"_s
                                          << Parts { { u"お"_s }, { u"書"_s, u"か"_s }, { u"きした"_s } };
    // A reading of its own wins over the dictionary form.
    QTest::addRow("reading before lemma")
        << u"書いた"_s << u"かいた"_s << u"書く"_s << u"ふみ"_s << Parts { { u"書"_s, u"か"_s }, { u"いた"_s } };
    QTest::addRow("stem not in the text")
        << u"描いた"_s << QString() << u"書く"_s << u"かく"_s << Parts { { u"描いた"_s } };
    QTest::addRow("lemma without its reading")
        << u"書いた"_s << QString() << u"書く"_s << QString() << Parts { { u"書いた"_s } };
    QTest::addRow("lemma of a kana word")
        << u"いった"_s << QString() << u"行く"_s << u"いく"_s << Parts { { u"いった"_s } };
    // Katakana on either side compares equal to hiragana.
    QTest::addRow("katakana reading") << u"流る"_s << u"ナガル"_s << QString() << QString()
                                      << Parts { { u"流"_s, u"ナガ"_s }, { u"る"_s } };
    QTest::addRow("katakana word") << u"ミルク色"_s << u"みるくいろ"_s << QString() << QString()
                                   << Parts { { u"ミルク"_s }, { u"色"_s, u"いろ"_s } };
    QTest::addRow("kana only") << u"ひかり"_s << u"ひかり"_s << QString() << QString() << Parts { { u"ひかり"_s } };
    QTest::addRow("kana only, other reading")
        << u"ジャム"_s << u"じゃむ"_s << QString() << QString() << Parts { { u"ジャム"_s } };
    QTest::addRow("no reading") << u"朝"_s << QString() << QString() << QString() << Parts { { u"朝"_s } };
    QTest::addRow("one Han") << u"朝"_s << u"あさ"_s << QString() << QString() << Parts { { u"朝"_s, u"あさ"_s } };
    // The trailing count stops where the reading would run out: a core with no reading is no ruby.
    QTest::addRow("reading all shared") << u"々か"_s << u"か"_s << QString() << QString() << Parts { { u"々か"_s } };
    QTest::addRow("reading shorter than kana")
        << u"今日は"_s << u"は"_s << QString() << QString() << Parts { { u"今日は"_s } };
    // Characters beyond the BMP count as one.
    QTest::addRow("surrogate pair") << u"𠮷す"_s << u"よしす"_s << QString() << QString()
                                    << Parts { { u"𠮷"_s, u"よし"_s }, { u"す"_s } };
    // The prolonged sound mark is kana for the alignment.
    QTest::addRow("prolonged sound mark")
        << u"超ー"_s << u"ちょー"_s << QString() << QString() << Parts { { u"超"_s, u"ちょ"_s }, { u"ー"_s } };
}

void TestRuby::tokenRubyParts()
{
    QFETCH(QString, text);
    QFETCH(QString, r);
    QFETCH(QString, lm);
    QFETCH(QString, lr);
    QFETCH(Parts, expected);
    QCOMPARE(vell::tokenRubyParts(text, r, lm, lr), expected);
    if (lm.isEmpty())
        QCOMPARE(alignReading(text, r), expected);
}

QTEST_APPLESS_MAIN(TestRuby)
#include "tst_ruby.moc"
