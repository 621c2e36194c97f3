/*
 * Checks when an address that cannot be shown as Markdown is handed to another application, and
 * when the user is asked first. The fixture's `offer` runs `offerElsewhere` to its end against a
 * fake desktop, which logs each question and each opened address and replies with a prepared
 * answer. The desktop and the settings last for a whole test, so counts add up from one offer to
 * the next and a stored choice affects the offers after it.
 */
#include "Verrin/loading/pages/OpenElsewhere.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// Replies come from public fields that a test may change between offers, and its coroutines finish
// without waiting for anything. The two lists are never cleared, so a test compares running
// totals.
class FakeDesktop : public ElsewhereDesktop {
public:
    std::optional<QString> application = QStringLiteral("Viewer");
    ElsewhereAnswer answer;
    QList<ElsewhereQuestion> questions;
    QList<URL> opened;
    std::function<void()> whileAsking;  // what happens while the question is up

    QCoro::Task<std::optional<QString>> applicationName(URL) override { co_return application; }
    void open(const URL& target) override { opened.append(target); }
    QCoro::Task<ElsewhereAnswer> ask(ElsewhereQuestion question) override
    {
        // The question is logged before the callback runs, and `answer` is read after it, so a
        // callback can act while the question counts as shown.
        questions.append(question);
        if (whileAsking)
            whileAsking();
        co_return answer;
    }
};

using verrin::test::address;

URL fileAddress(const QString& path)
{
    return *urlFromQUrl(QUrl::fromLocalFile(path));
}

class OpenElsewhereTest : public testing::Test {
protected:
    bool offer(const URL& url, AddressSource source = AddressSource::user, const char* type = "application/pdf")
    {
        return *test::runTask(offerElsewhere(url, QString::fromUtf8(type), source, desktop, settings, &requester));
    }

    // The order of these members matters: `settings` is initialized with a path from `folder`, so
    // `folder` must be declared first.
    test::TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.json"))};
    FakeDesktop desktop;
    QObject requester;
};

TEST(OpenElsewhere, ContentKindLabels)
{
    const std::pair<const char*, const char*> cases[] = {
        {"application/pdf", "PDF"},
        {"image/svg+xml", "SVG"},
        {"application/x-shockwave-flash", "SHOCKWAVE-FLASH"},
        {"video/mp4", "MP4"},
        {"/", "/"},
        {"text/+", "text/+"},
    };
    // The label is the subtype in capitals, without a "+xml" ending: "image/svg+xml" gives "SVG".
    // Where nothing would be left, as in "/" and "text/+", the whole type is shown instead.
    for (const auto& [type, word] : cases)
        EXPECT_EQ(contentKindLabel(QString::fromUtf8(type)), QString::fromUtf8(word)) << type;
}

TEST_F(OpenElsewhereTest, AsksWithTheKindAndTheApplication)
{
    // The first flag agrees to open; the second is the box that switches the question off.
    desktop.answer = {true, false};
    EXPECT_TRUE(offer(address(QStringLiteral("https://h.x/paper"))));
    ASSERT_EQ(desktop.questions.size(), 1);
    EXPECT_EQ(desktop.questions[0].message, QStringLiteral("This isn't a Markdown page"));
    EXPECT_EQ(desktop.questions[0].informativeText,
        QStringLiteral("Verrin only shows Markdown, and this is PDF. Open it in Viewer?"));
    EXPECT_EQ(desktop.questions[0].openButton, QStringLiteral("Open in Viewer"));
    EXPECT_EQ(desktop.opened, QList<URL>{address(QStringLiteral("https://h.x/paper"))});

    // With no known application the offer still goes ahead, but the button has a general label.
    desktop.application.reset();
    EXPECT_TRUE(offer(address(QStringLiteral("http://h.x/other"))));
    EXPECT_EQ(desktop.questions[1].openButton, QStringLiteral("Open in another app"));
}

TEST_F(OpenElsewhereTest, OnlyWebAddressesAndViewableFiles)
{
    desktop.answer = {true, false};
    // `offer` passes "application/pdf" for these files too, so the text file is refused for what
    // it is, not for the type argument.
    folder.write(QStringLiteral("notes.txt"), "plain text");
    folder.write(QStringLiteral("picture.png"), QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    EXPECT_FALSE(offer(address(QStringLiteral("mailto:a@h.x"))));
    EXPECT_FALSE(offer(address(QStringLiteral("ftp://h.x/f.pdf"))));
    EXPECT_FALSE(offer(fileAddress(folder.file(QStringLiteral("notes.txt")))));
    EXPECT_FALSE(offer(fileAddress(folder.file(QStringLiteral("absent.pdf")))));
    // This check has to come before the picture is offered, because that offer does ask.
    EXPECT_TRUE(desktop.questions.isEmpty());
    EXPECT_TRUE(offer(fileAddress(folder.file(QStringLiteral("picture.png")))));
}

TEST_F(OpenElsewhereTest, ASymbolicLinkOpensItsFile)
{
    desktop.answer = {true, false};
    const QString pdf = folder.write(QStringLiteral("paper.pdf"), "%PDF-1.4\n");
    QFile::link(pdf, folder.file(QStringLiteral("link.pdf")));
    EXPECT_TRUE(offer(fileAddress(folder.file(QStringLiteral("link.pdf")))));
    // The target's address is opened, not the link's. The expected path is canonical as well,
    // since the temporary folder may itself be reached through a link.
    EXPECT_EQ(desktop.opened, QList<URL>{fileAddress(QFileInfo(pdf).canonicalFilePath())});
}

TEST_F(OpenElsewhereTest, TheQuestionCanBeSwitchedOff)
{
    // Cancel ignores the box.
    desktop.answer = {false, true};
    EXPECT_FALSE(offer(address(QStringLiteral("https://h.x/a"))));
    EXPECT_TRUE(settings.value(openElsewhereWarnKey).isUndefined());
    EXPECT_TRUE(desktop.opened.isEmpty());

    desktop.answer = {true, true};
    EXPECT_TRUE(offer(address(QStringLiteral("https://h.x/a"))));
    // Agreeing with the box ticked stores false. The next offer then opens without asking: two
    // questions so far, one cancelled and one accepted, and two opened addresses.
    EXPECT_EQ(settings.value(openElsewhereWarnKey), QJsonValue(false));
    EXPECT_TRUE(offer(address(QStringLiteral("https://h.x/b"))));
    EXPECT_EQ(desktop.questions.size(), 2);
    EXPECT_EQ(desktop.opened.size(), 2);

    // Only a stored boolean false silences the question. The string "off" does not, so a third
    // question appears.
    settings.setValue(openElsewhereWarnKey, QStringLiteral("off"));
    desktop.answer = {false, false};
    EXPECT_FALSE(offer(address(QStringLiteral("https://h.x/c"))));
    EXPECT_EQ(desktop.questions.size(), 3);
}

TEST_F(OpenElsewhereTest, AFileThatARemotePageLedToIsAlwaysAskedAbout)
{
    // The question is switched off, yet a file reached from a remote page still raises it, and the
    // prepared refusal holds. The same file from the user then opens with no new question, so that
    // refusal is never consulted.
    settings.setValue(openElsewhereWarnKey, false);
    const QString pdf = folder.write(QStringLiteral("paper.pdf"), "%PDF-1.4\n");
    desktop.answer = {false, false};
    EXPECT_FALSE(offer(fileAddress(pdf), AddressSource::remotePage));
    EXPECT_EQ(desktop.questions.size(), 1);
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(offer(fileAddress(pdf), AddressSource::user));
    EXPECT_EQ(desktop.questions.size(), 1);
}

TEST_F(OpenElsewhereTest, NothingOpensForAWindowThatWentAway)
{
    desktop.answer = {true, false};
    auto window = std::make_unique<QObject>();
    // The requester is destroyed while the question is up. Although the answer agrees, nothing may
    // open. `offer` cannot be used here because it passes the fixture's own requester, which
    // outlives the call.
    desktop.whileAsking = [&] { window.reset(); };
    EXPECT_FALSE(*test::runTask(offerElsewhere(address(QStringLiteral("https://h.x/a")),
        QStringLiteral("application/pdf"), AddressSource::user, desktop, settings, window.get())));
    EXPECT_TRUE(desktop.opened.isEmpty());
}

}  // namespace
}  // namespace verrin
