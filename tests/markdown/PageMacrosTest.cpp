/*
 * Checks expandPageMacros(), which replaces "{{ page.name }}" with the value stored under that
 * name and leaves code, unknown names and malformed macros as written. One map of fields serves
 * most cases, and the tests only read it. Further tests pin the length limit of a macro, the
 * budget for inserted text, and the reuse of an unchanged string.
 */
#include "markdown/PageMacros.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// Everything after "page." is one key, so a dot or a space may be part of it.
const QMap<QString, QString> fields{
    {u"title"_qs, u"Notes"_qs},
    {u"author.name"_qs, u"Ann"_qs},
    {u"x"_qs, u"{{ page.title }}"_qs},
    {u"a b"_qs, u"spaced"_qs},
};

}  // namespace

TEST(PageMacros, ExpandsFieldsOutsideCode)
{
    // Spaces or tabs may surround the name but not follow "page.". Of three braces the outer one
    // stays, and math, unlike code, is expanded.
    const std::pair<QString, QString> cases[] = {
        {u"See {{ page.title }}."_qs, u"See Notes."_qs},
        {u"{{page.title}}"_qs, u"Notes"_qs},
        {u"{{\tpage.title \t}}!"_qs, u"Notes!"_qs},
        {u"{{ Page.title }}"_qs, u"{{ Page.title }}"_qs},
        {u"{{ page. title }}"_qs, u"{{ page. title }}"_qs},
        {u"{{ page. }}"_qs, u"{{ page. }}"_qs},
        {u"{{ page.missing }}"_qs, u"{{ page.missing }}"_qs},
        {u"{{ page.author.name }}"_qs, u"Ann"_qs},
        {u"{{ page.a b }}"_qs, u"spaced"_qs},
        {u"{{{ page.title }}}"_qs, u"{Notes}"_qs},
        {u"`{{ page.title }}` {{ page.title }}"_qs, u"`{{ page.title }}` Notes"_qs},
        {u"```\n{{ page.title }}\n```\n"_qs, u"```\n{{ page.title }}\n```\n"_qs},
        {u"text\n\n    {{ page.title }}\n"_qs, u"text\n\n    {{ page.title }}\n"_qs},
        {u"$x {{ page.title }}$"_qs, u"$x Notes$"_qs},
        {u"{{ page.x }}"_qs, u"{{ page.title }}"_qs},  // inserted values are not expanded again
        {u"é {{ page.title }} ü"_qs, u"é Notes ü"_qs},
        {u"{{ page.title"_qs, u"{{ page.title"_qs},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(expandPageMacros(input, fields), expected) << input.toStdString();
}

TEST(PageMacros, MacroMustCloseWithinItsLimit)
{
    const QString padding(PageMacros::maxMacroBytes, u' ');
    EXPECT_EQ(expandPageMacros(u"{{ page.title"_qs + padding + u"}}"_qs, fields), u"{{ page.title"_qs + padding + u"}}"_qs);
    // The limit counts from after the opening braces through the closing ones: 11 bytes for the
    // space and "page.title", the padding, and 2 for the braces, which is exactly the maximum.
    const QString fits(PageMacros::maxMacroBytes - 2 - 11, u' ');
    EXPECT_EQ(expandPageMacros(u"{{ page.title"_qs + fits + u"}}"_qs, fields), u"Notes"_qs);
}

TEST(PageMacros, InsertionsStayWithinTheBudget)
{
    // Each value takes three quarters of the minimum budget, so the first is inserted and the
    // second macro stays.
    const QString big(PageMacros::minInsertionBudget * 3 / 4, u'v');
    const QMap<QString, QString> large{{u"big"_qs, big}};
    const QString result = expandPageMacros(u"{{page.big}} and {{page.big}}"_qs, large);
    EXPECT_EQ(result, big + u" and {{page.big}}"_qs);
}

TEST(PageMacros, ReturnsTheSameStringWhenNothingChanges)
{
    const QString text = QString::fromUtf8("no macros here");
    EXPECT_EQ(expandPageMacros(text, fields).constData(), text.constData());
    const QString missing = QString::fromUtf8("{{ page.none }}");
    EXPECT_EQ(expandPageMacros(missing, fields).constData(), missing.constData());
    EXPECT_EQ(expandPageMacros(u"{{ page.title }}"_qs, {}), u"{{ page.title }}"_qs);
}
