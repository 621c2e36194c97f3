// The component's link sheet: how a typed address is completed and checked,
// which field has focus, and what Return, Escape and the buttons hand over.

#include "QuilletEditor/surface/AddLinkSheet.h"

#include "tests/support/Addresses.h"
#include "tests/support/LinkRuleCases.h"

#include "QStringPrinting.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::address;

// Two tests hand typed text and a page address straight to the static resolver and look at the
// address or refusal that comes back. The others use a fixture that opens a real sheet, sends it
// key presses and clicks, and collects what its callback delivers. In these a test has to call
// open() before it touches the sheet, and the page address here is the one passed to each sheet.
const std::optional<URL> webPage = URL::parse(u"https://a.test/notes/today.md");

TEST(AddLinkSheet, CompletesAndChecksTheTypedAddress)
{
    const struct {
        const char* typed;
        // The expected address is compared as a parsed URL, not as text.
        std::optional<const char*> resolved;  // none: no address
    } cases[] = {
        {"b.test/page", "https://b.test/page"},
        {"http://b.test/", "http://b.test/"},
        {" \tb.test \t", "https://b.test"},
        {"mailto:ada@a.test", "mailto:ada@a.test"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"b.test\n", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://", std::nullopt},
        {"http://[::1", std::nullopt},
        {"just words", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        const std::optional<URL> resolved = AddLinkSheet::resolvedURL(QString::fromUtf8(test.typed), webPage).address;
        if (test.resolved)
            EXPECT_EQ(resolved, address(*test.resolved));
        else
            EXPECT_EQ(resolved, std::nullopt);
    }
}

TEST(AddLinkSheet, FollowsTheLinkRule)
{
    for (const test::LinkRuleCase& test : test::linkRuleCases) {
        SCOPED_TRACE(test.typed);
        // The page comes from the case, since the rule's answer may depend on the page the link
        // stands in.
        const LinkRule::Target target = AddLinkSheet::resolvedURL(QString::fromUtf8(test.typed), test::linkRulePage(test));
        EXPECT_EQ(target.address.has_value(), test.taken);
        // Address and refusal exclude each other: a taken address has no refusal text, and a
        // refused one must say why.
        EXPECT_EQ(target.refusal.isEmpty(), test.taken) << target.refusal.toStdString();
    }
}

struct Inserted {
    QString text;
    URL address;
};

class AddLinkSheetUse : public testing::Test {
protected:
    // A second call replaces the sheet, but what was inserted so far is kept. The function returns
    // void because ASSERT_TRUE leaves it with a plain return.
    void open(const QString& text, const QString& url)
    {
        sheet = std::make_unique<AddLinkSheet>(text, url, std::nullopt, webPage,
                                               [this](const QString& t, const URL& a) { inserted.push_back({t, a}); });
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks need the activation and its events handled first.
        sheet->activateWindow();
        QApplication::processEvents();
    }
    std::unique_ptr<AddLinkSheet> sheet;
    std::vector<Inserted> inserted;
};

TEST_F(AddLinkSheetUse, WordingAndFocusFollowWhatItOpensWith)
{
    open(QStringLiteral("old words"), QStringLiteral("https://b.test/old"));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit link"));
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(QApplication::focusWidget(), sheet->urlField());
    EXPECT_EQ(sheet->urlField()->text(), QStringLiteral("https://b.test/old"));

    // Text without an address still means a new link; it is the address that turns the sheet into
    // an editor.
    open(QStringLiteral("selected"), QString());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add link"));
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Insert"));
    EXPECT_EQ(QApplication::focusWidget(), sheet->urlField());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    // With neither text nor address, typing starts in the text field; in both cases above the text
    // was known and focus went to the address.
    open(QString(), QString());
    EXPECT_EQ(QApplication::focusWidget(), sheet->textField());
    EXPECT_EQ(sheet->urlField()->placeholderText().size(), 19);
}

TEST_F(AddLinkSheetUse, ReturnInTheTextFieldInsertsTheTextAsTyped)
{
    open(QString(), QString());
    QTest::keyClicks(sheet->textField(), QStringLiteral("  spaced  "));
    // QLineEdit::setText() emits textChanged but not textEdited, so the button must also follow
    // changes that were not typed.
    sheet->urlField()->setText(QStringLiteral("b.test"));
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    QTest::keyClick(sheet->textField(), Qt::Key_Return);
    ASSERT_EQ(inserted.size(), 1u);
    // The spaces around the text are kept, unlike those around an address.
    EXPECT_EQ(inserted[0].text, QStringLiteral("  spaced  "));
    EXPECT_EQ(inserted[0].address, address("https://b.test"));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(AddLinkSheetUse, ARefusedAddressIsExplainedAndReturnOnlyCloses)
{
    open(QStringLiteral("words"), QString());
    // This has a host and a path as a web address does, so the refusal has to go by the scheme.
    QTest::keyClicks(sheet->urlField(), QStringLiteral("javascript://b.test/%0Aalert(1)"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_TRUE(sheet->refusalLabel()->isVisible());
    EXPECT_TRUE(sheet->refusalLabel()->text().contains(QStringLiteral("javascript:")));
    // Return closes the sheet even while the confirm button is disabled, and must then hand
    // nothing over.
    QTest::keyClick(sheet->urlField(), Qt::Key_Return);
    EXPECT_TRUE(inserted.empty());
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(AddLinkSheetUse, EscapeAndCancelInsertNothing)
{
    open(QStringLiteral("words"), QStringLiteral("https://b.test/"));
    QTest::keyClick(sheet->urlField(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    open(QStringLiteral("words"), QStringLiteral("https://b.test/"));
    // The button is found by its caption; under another caption nothing would be clicked and the
    // sheet would stay open.
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Cancel"))
            button->click();
    EXPECT_FALSE(sheet->isVisible());
    // One check covers both ways out, as the list outlives the first sheet.
    EXPECT_TRUE(inserted.empty());
}

}  // namespace
