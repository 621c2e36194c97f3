/*
 * Checks how a list of languages becomes a weighted header value, and how the two locale settings
 * become that list. Both tests walk a table of plain inputs and expected results, and the settings
 * are passed as strings, so the outcome does not depend on the machine's own locale.
 */
#include "Verrin/loading/fetching/AcceptLanguage.h"

#include <gtest/gtest.h>

using namespace verrin;

TEST(AcceptLanguage, WeightsTheFirstFourLanguagesAndTheirBases)
{
    struct Case {
        QStringList languages;
        QByteArray value;
    };
    // The first entry carries no weight and each later one is 0.1 lower. A base follows its own
    // language unless already listed, so en-US and en-GB give en once, and zh-Hant-TW goes
    // straight to zh. Of six languages the last two are dropped, which leaves eight entries ending
    // at 0.3.
    const Case cases[] = {
        {{u"de-CH"_qs, u"en-US"_qs}, "de-CH, de;q=0.9, en-US;q=0.8, en;q=0.7"},
        {{u"en-US"_qs, u"en-GB"_qs}, "en-US, en;q=0.9, en-GB;q=0.8"},
        {{u"fr"_qs}, "fr"},
        {{u"zh-Hant-TW"_qs, u"en"_qs}, "zh-Hant-TW, zh;q=0.9, en;q=0.8"},
        {{u"a-A"_qs, u"b-B"_qs, u"c-C"_qs, u"d-D"_qs, u"e-E"_qs, u"f-F"_qs},
            "a-A, a;q=0.9, b-B;q=0.8, b;q=0.7, c-C;q=0.6, c;q=0.5, d-D;q=0.4, d;q=0.3"},
        {{}, ""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(acceptLanguageValue(test.languages), test.value) << test.value.constData();
}

TEST(AcceptLanguage, ReadsLocaleNamesFromTheEnvironment)
{
    struct Case {
        const char16_t* language;
        const char16_t* lang;
        QStringList tags;
    };
    // The first setting is a colon-separated list and wins when it names a language; the second
    // case falls back to the other setting. Encodings and modifiers are cut off, empty items
    // between colons are skipped, and C and POSIX name no language.
    const Case cases[] = {
        {u"de_CH:de:en_US", u"de_CH.UTF-8", {u"de-CH"_qs, u"de"_qs, u"en-US"_qs}},
        {u"", u"fr_FR.UTF-8@euro", {u"fr-FR"_qs}},
        {u"::sr_RS@latin:", u"", {u"sr-RS"_qs}},
        {u"C", u"POSIX", {}},
        {u"", u"C.UTF-8", {}},
        {u"", u"", {}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(preferredLanguages(QString::fromUtf16(test.language), QString::fromUtf16(test.lang)), test.tags)
            << QString::fromUtf16(test.language).toStdString();
    }
}
