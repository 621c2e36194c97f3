// A page's episode, its snippet and the times the audio views write.

#include "Verrin/media/AudioTimes.h"
#include "Verrin/media/Episode.h"
#include "markdown/MarkdownParser.h"
#include "tests/support/Addresses.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

using verrin::test::address;

// Checks how an episode and a snippet are derived from a parsed page, and how times are put into
// words and digits. Page sources go through the real Markdown parser, with macros kept, so the
// expected titles and snippets depend on its result. Each test walks a table and streams the row's
// name, source or seconds into the failure message. The tests share no state.
MarkdownDocument parsed(const QString& source)
{
    return MarkdownParser::parse(source, MarkdownParser::Macros::keep);
}

TEST(PageEpisode, TitleShowAndPage)
{
    const URL page = address(u"https://pod.test/shows/42.md"_qs);
    const URL enclosure = address(u"https://cdn.test/42.mp3"_qs);
    struct Case {
        const char* name;
        QString source;
        std::optional<QString> sourceTitle;
        std::optional<URL> audio;
        QString title;
        QString show;
    };
    // The title is the document's heading, else its first line, else the window's title. An audio
    // address other than the enclosure overrides these with its file name, percent-decoded and
    // without extension; "%FF.mp3" does not decode as UTF-8 and stays as written. The show is the
    // source's title, else the page's host.
    const Case cases[] = {
        {"the document's title", u"# Episode 42\n\nWe talk."_qs, u"Pod Talk"_qs, std::nullopt, u"Episode 42"_qs,
            u"Pod Talk"_qs},
        {"the first line without a title", u"We talk about things.\n\nMore."_qs, std::nullopt, std::nullopt,
            u"We talk about things."_qs, u"pod.test"_qs},
        {"the window's title without text", u""_qs, std::nullopt, std::nullopt, u"Window Title"_qs, u"pod.test"_qs},
        {"the enclosure given by address", u"# Episode 42"_qs, std::nullopt, enclosure, u"Episode 42"_qs,
            u"pod.test"_qs},
        {"a followed link's file name", u"# Episode 42"_qs, std::nullopt, address(u"https://cdn.test/a/Caf%C3%A9%20Talk.m4a"_qs),
            u"Caf\u00E9 Talk"_qs, u"pod.test"_qs},
        {"a name that is no UTF-8", u"# Episode 42"_qs, std::nullopt, address(u"https://cdn.test/%FF.mp3"_qs),
            u"%FF.mp3"_qs, u"pod.test"_qs},
    };
    for (const Case& c : cases) {
        AudioPage shown{page, {}, parsed(c.source), u"Window Title"_qs};
        shown.metadata.enclosure = enclosure;
        shown.metadata.sourceTitle = c.sourceTitle;
        const std::optional<Episode> episode = pageEpisode(shown, c.audio);
        // Fatal, because the checks below dereference the optional.
        ASSERT_TRUE(episode) << c.name;
        EXPECT_EQ(episode->audio, c.audio.value_or(enclosure)) << c.name;
        EXPECT_EQ(episode->title, c.title) << c.name;
        EXPECT_EQ(episode->show, c.show) << c.name;
        EXPECT_EQ(episode->page, page) << c.name;
    }
    // A heading alone makes no episode: there is neither an enclosure nor a given address.
    EXPECT_FALSE(pageEpisode(AudioPage{page, {}, parsed(u"# No audio"_qs), {}}, std::nullopt));
}

TEST(PageEpisode, Snippet)
{
    const QString sixtyFive = u"Many words follow one another here until the line is far too long"_qs;
    // The limit is 60 characters before the ellipsis. The first 60 of `sixtyFive` end in "far
    // too", and the cut goes back to the last space among them, leaving "far". Seventy x's have no
    // space, so they are cut at exactly 60.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"Short line.\n\nNext."_qs, u"Short line."_qs},
        {sixtyFive, u"Many words follow one another here until the line is far\u2026"_qs},
        {QString(70, u'x'), QString(60, u'x') + QChar(0x2026)},
        {u"> \u2003 quoted \t"_qs, u"quoted"_qs},
        {u"First\u2028second"_qs, u"First"_qs},
        {u""_qs, std::nullopt},
    };
    for (const auto& [source, snippet] : cases)
        EXPECT_EQ(pageSnippet(parsed(source)), snippet) << source.toStdString();
}

TEST(AudioTimes, Texts)
{
    // Fractions are cut, not rounded, and negative times count as zero. Hours appear from 3600 on:
    // 3723 is 3600 + 2 * 60 + 3.
    const std::pair<double, const char*> times[] = {
        {0, "0:00"}, {65.9, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}, {-4, "0:00"},
    };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(playTime(seconds), QString::fromUtf8(text)) << seconds;
    EXPECT_EQ(lengthText(30), u"0 min"_qs);
    EXPECT_EQ(lengthText(45 * 60), u"45 min"_qs);
    EXPECT_EQ(lengthText(3600), u"1 hr"_qs);
    EXPECT_EQ(lengthText(3900), u"1 hr 5 min"_qs);
    // Locales are passed explicitly, since the decimal sign follows them.
    const QLocale english(QLocale::English);
    EXPECT_EQ(rateText(1.0f, english), u"1\u00D7"_qs);
    EXPECT_EQ(rateText(1.25f, english), u"1.25\u00D7"_qs);
    EXPECT_EQ(rateText(1.5f, QLocale(QLocale::German)), u"1,5\u00D7"_qs);
}

// What a screen reader says: two units at most, zero units left out, no fractions.
TEST(AudioTimes, SpokenTimes)
{
    // Seconds are never said beside hours: 3605 has no minutes, yet its 5 seconds are dropped.
    const std::pair<double, const char*> times[] = {
        {0, "0 seconds"}, {0.9, "0 seconds"}, {1, "1 second"}, {59.5, "59 seconds"}, {60, "1 minute"},
        {65, "1 minute, 5 seconds"}, {3600, "1 hour"}, {3605, "1 hour"}, {3725, "1 hour, 2 minutes"},
        {7322, "2 hours, 2 minutes"}, {-3, "0 seconds"},
    };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(spokenTime(seconds), QString::fromUtf8(text)) << seconds;
}

}  // namespace
}  // namespace verrin
