// The public values, the theme's rules and the attributed text they ride on.

#include "QStringPrinting.h"

#include "QuilletEditor/AttributedString.h"
#include "QuilletEditor/CanonicalCache.h"
#include "QuilletEditor/EditorTheme.h"
#include "QuilletEditor/MarkdownEditorConfiguration.h"
#include "QuilletEditor/QuilletAttributes.h"
#include "QuilletEditor/SourceMerge.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <thread>

using namespace verrin;

// These tests build small values in place and compare what their methods return with fixed
// numbers, names and colours. Configuration, keystroke and mention tests call one object directly.
// The theme test goes from the default look to an appearance whose closures take over, and the
// attributed text test carries one string through a chain of edits in which each check rests on
// the step before. The last test uses the shared canonical cache, first from one thread and then
// from eight.
TEST(Values, ConfigurationDefaultsOfferTheStandardFeatures)
{
    const MarkdownEditorConfiguration configuration;
    EXPECT_TRUE(configuration.showsSourceToggle);
    EXPECT_TRUE(configuration.ownsScrolling);
    EXPECT_EQ(configuration.enabledFeatures, MarkdownFeatureSets::standard());
    // Both set sizes are pinned, so a feature added to or taken out of either set fails here until
    // its number is changed too.
    EXPECT_EQ(MarkdownFeatureSets::standard().size(), 10u);
    EXPECT_FALSE(MarkdownFeatureSets::standard().count(MarkdownFeature::image));
    EXPECT_EQ(MarkdownFeatureSets::all().size(), 13u);
}

TEST(Values, KeystrokesAreClassified)
{
    using Keystroke = MarkdownEditorTypes::Keystroke;
    EXPECT_EQ(MarkdownEditorTypes::classify(u"a"), Keystroke::character);
    EXPECT_EQ(MarkdownEditorTypes::classify(u"ab"), Keystroke::character);
    EXPECT_EQ(MarkdownEditorTypes::classify(u" "), Keystroke::space);
    EXPECT_EQ(MarkdownEditorTypes::classify(u"\n"), Keystroke::newline);
    EXPECT_EQ(MarkdownEditorTypes::classify(u"\r"), Keystroke::newline);
    // Empty text counts as a deletion. The classification sees only the text put in, not what was
    // taken out.
    EXPECT_EQ(MarkdownEditorTypes::classify(u""), Keystroke::deletion);
}

TEST(Values, MentionsShareAnIdentityAcrossTitles)
{
    using Mention = MarkdownEditorTypes::Mention;
    const URL url = *URL::parse(u"https://a.example/ann");
    const Mention first(u"ann"_qs, url, std::nullopt, std::nullopt, u"Ann"_qs);
    const Mention second(u"ann"_qs, url, std::nullopt, std::nullopt, u"Ann B."_qs);
    // The two mentions differ in their last argument alone: equality takes it into account, the
    // identity does not.
    EXPECT_FALSE(first == second);
    EXPECT_EQ(first.id(), second.id());
    // The identity is the address, a bar and the name, so the same name at another address is
    // another mention.
    EXPECT_EQ(first.id(), u"https://a.example/ann|ann"_qs);
}

TEST(Values, MentionSearchAsksTheFullSearchFirst)
{
    using Mention = MarkdownEditorTypes::Mention;
    MarkdownEditorConfiguration configuration;
    // With no callback set the search still gives a finished future with an empty answer; result()
    // would otherwise block the test.
    EXPECT_TRUE(configuration.searchMentions(u"a"_qs).result().results.isEmpty());
    int simple = 0;
    configuration.onMentionQuery = [&](const QString&) {
        ++simple;
        return QtFuture::makeReadyFuture(QList<Mention>{Mention(u"a"_qs, *URL::parse(u"https://a.example"))});
    };
    EXPECT_EQ(configuration.searchMentions(u"a"_qs).result().results.size(), 1);
    // The simple callback stays set, so from here on both could answer.
    configuration.onMentionSearch = [](const QString&) {
        return QtFuture::makeReadyFuture(MarkdownEditorTypes::MentionSearch{
            {}, MarkdownEditorTypes::MentionSearch::Lookup{u"a.example"_qs, MarkdownEditorTypes::MentionSearch::Status::noFeed}});
    };
    const auto answer = configuration.searchMentions(u"a"_qs).result();
    EXPECT_EQ(answer.lookup->status, MarkdownEditorTypes::MentionSearch::Status::noFeed);
    // The count is still 1 from the earlier search. The full search gave no mentions, and even so
    // the simple one was not asked as a fallback.
    EXPECT_EQ(simple, 1);
}

TEST(Values, ThemeFallsBackToTheSystemLook)
{
    const EditorTheme plain = EditorTheme::forConfiguration(MarkdownEditorConfiguration());
    EXPECT_EQ(plain.bodyFont().pointSizeF(), 17);
    EXPECT_EQ(plain.codeFont().pointSizeF(), 16);
    // Levels 0 and 9 lie outside the Markdown range of 1 to 6 and get the body size of 17, still
    // in bold.
    for (const auto& [level, size] : std::vector<std::pair<int, double>>{{1, 30}, {2, 25}, {3, 21}, {4, 19}, {5, 18}, {6, 17}, {0, 17}, {9, 17}}) {
        EXPECT_EQ(plain.headingFont(level).pointSizeF(), size) << level;
        EXPECT_TRUE(plain.headingFont(level).bold());
    }
    EXPECT_EQ(plain.tint(), EditorTheme::systemAccentColor());
    EXPECT_FALSE(plain.headingColor(1));

    // A scale alone changes nothing; a font closure takes over body and code.
    MarkdownEditorTypes::Appearance appearance(std::nullopt, 2, Qt::black, Qt::gray, Qt::red, Qt::white, Qt::white,
                                               std::nullopt, false, true, false, {});
    EditorTheme scaled(17, appearance.tint, appearance);
    EXPECT_EQ(scaled.bodyFont().pointSizeF(), 17);
    EXPECT_EQ(scaled.ruleColor(), QColor(Qt::gray));
    // The closure receives the final size, so it must not scale again.
    appearance.makeFont = [](double size) {
        QFont font(u"DejaVu Serif"_qs);
        font.setPointSizeF(size);
        return font;
    };
    appearance.headingColor = [](int level) { return level == 1 ? std::optional<QColor>(Qt::blue) : std::nullopt; };
    // The rule was gray while no quote bar colour was set; once there is one, the rule takes it.
    appearance.quoteBar = Qt::green;
    const EditorTheme hosted(17, appearance.tint, appearance);
    // The code size of 16 times the scale of 2 gives 32. Without the closure the same scale left
    // the body at 17 above.
    EXPECT_EQ(hosted.codeFont().pointSizeF(), 32);
    // QFont::family() gives the family asked for, not the one the system matched, so this holds
    // where the font is not installed.
    EXPECT_EQ(hosted.codeFont().family(), u"DejaVu Serif"_qs);
    // The closure returns a font without bold, so the theme has to add the weight to headings
    // itself.
    EXPECT_TRUE(hosted.headingFont(2).bold());
    EXPECT_EQ(hosted.headingColor(1), QColor(Qt::blue));
    EXPECT_FALSE(hosted.headingColor(2));
    EXPECT_EQ(hosted.ruleColor(), QColor(Qt::green));
    MarkdownEditorConfiguration tinted;
    tinted.tintColor = Qt::magenta;
    EXPECT_EQ(EditorTheme::forConfiguration(tinted).tint(), QColor(Qt::magenta));
}

TEST(Values, AttributedTextKeepsItsRunsMaximal)
{
    TextAttributes bold;
    bold.set(QuilletAttributes::strong(), true);
    AttributedString text(u"abc"_qs);
    // The range is a start and a length: {1, 1} covers only "b" and cuts "abc" into three runs,
    // "a", "b" and "c".
    text.addAttribute(QuilletAttributes::strong(), true, {1, 1});
    ASSERT_EQ(text.runs().size(), 3u);
    text.addAttribute(QuilletAttributes::strong(), true, {0, 3});
    EXPECT_EQ(text.runs().size(), 1u);
    // The replacement brings its own attributes, here none, so "XY" does not take on the strong of
    // the "b" it replaces.
    text.replaceCharacters({1, 1}, AttributedString(u"XY"_qs));
    EXPECT_EQ(text.string(), u"aXYc"_qs);
    CharacterRange longest;
    // The range is filled in even where the attribute is missing. It then spans the stretch
    // without it, "XY" at {1, 2}.
    EXPECT_FALSE(text.attribute(QuilletAttributes::strong(), 1, &longest).isValid());
    EXPECT_EQ(longest, (CharacterRange{1, 2}));
    // With "XY" gone, "a" and "c" touch and carry equal attributes, so they must merge into one
    // run.
    text.deleteCharacters({1, 2});
    EXPECT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(QuilletAttributes::decoration().name(), u"com.quillet.editor.decoration"_qs);
    // Comparing addresses shows that a name leads to a single key object, however it is looked up.
    EXPECT_EQ(&QuilletAttributes::RawMarkdownBlock::key(), &AttributeKey::named(u"com.quillet.editor.rawMarkdownBlock"_qs));
}

// Many threads asking for canonical forms at once get what one thread gets.
TEST(Values, CanonicalCacheServesThreadsAtOnce)
{
    std::vector<QString> units;
    for (int i = 0; i < 200; ++i)
        units.push_back(QStringLiteral("_unit %1_ with __strong %2__\n").arg(i).arg(i % 7));
    // Filled before any thread starts. Afterwards the threads only read both vectors, so these
    // need no lock.
    std::vector<QString> expected;
    for (const QString& unit : units)
        expected.push_back(SourceMerge::cachedCanonical(unit));
    // The threads count mismatches here and the main thread checks the sum once they are joined.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it; the rest is
    // captured by reference and outlives the threads, which are joined below.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < units.size(); ++i) {
                    // Threads and rounds start at different units. As 7 and 200 share no factor, a
                    // round still visits each unit once: thread 1 in round 0 takes 1, 8, 15 and,
                    // after wrapping at i = 29, 4.
                    const std::size_t at = (i * 7 + t + round) % units.size();
                    if (SourceMerge::cachedCanonical(units[at]) != expected[at])
                        ++wrong;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(CanonicalCache::shared().size(), CanonicalCache::maxEntries);
}
