// What a paste hands the host: the clipboard's files, picture data and links
// classified, and a paste in the editor going to the host first and to the
// text only when the host does not take it.

#include "QuilletEditor/PasteboardMedia.h"
#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "tests/support/TempFolder.h"

#include "QStringPrinting.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using PastedMedia = MarkdownEditorTypes::PastedMedia;
using ItemProvider = MarkdownEditorTypes::ItemProvider;

// Builds clipboard contents by hand, so the classification cases never touch the system clipboard.
// The caller owns the result; read() and hasMedia() only borrow it by reference.
std::unique_ptr<QMimeData> clipboard(const QList<std::pair<QString, QByteArray>>& formats,
                                     std::optional<QString> text = std::nullopt, const QList<QUrl>& urls = {})
{
    auto data = std::make_unique<QMimeData>();
    for (const auto& [format, bytes] : formats)
        data->setData(format, bytes);
    // Tests for presence, not emptiness: an empty string would still set a text entry, while
    // std::nullopt adds none. An empty URL list likewise adds no file entry.
    if (text)
        data->setText(*text);
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

// "none", "link <address>" or "items <type>,<type>".
std::string described(const std::optional<PastedMedia>& media)
{
    // Flattens the result to one string so a case can compare kind, order, types and names at
    // once. Each item follows a space and carries its name after a colon if it has one, as in
    // "items image/png:a.png video/mp4:b.mp4". An empty item list gives plain "items", which stays
    // distinct from "none".
    if (!media)
        return "none";
    if (const URL* link = std::get_if<URL>(&*media))
        return "link " + link->toString().toStdString();
    std::string text = "items";
    for (const ItemProvider& item : std::get<std::vector<ItemProvider>>(*media))
        text += " " + item.mimeType.toStdString() + (item.suggestedName.isEmpty() ? "" : ":" + item.suggestedName.toStdString());
    return text;
}

TEST(PasteboardMedia, TheClipboardIsClassifiedByItsFormatsTextAndFiles)
{
    // Declared before everything that refers to its files, so it is destroyed last and the paths
    // stay valid through all the reads.
    test::TempFolder folder;
    const QUrl picture = QUrl::fromLocalFile(folder.write(QStringLiteral("a.png"), "png bytes"));
    const QUrl video = QUrl::fromLocalFile(folder.write(QStringLiteral("b.mp4"), "mp4 bytes"));
    const QUrl notes = QUrl::fromLocalFile(folder.write(QStringLiteral("c.txt"), "words"));
    // The cases pin down precedence. A GIF wins over a PNG listed before it, and several image
    // formats of one copy yield a single item. Picture data beats text that is just an address,
    // but other words beside it make the paste text. A lone address counts only with http or https
    // and a media ending in either case. Among files, the text file is dropped and the others keep
    // their order.
    const struct {
        const char* name;
        std::unique_ptr<QMimeData> data;
        const char* expected;
    } cases[] = {
        {"a copied picture", clipboard({{QStringLiteral("image/png"), "P"}, {QStringLiteral("image/jpeg"), "J"}}), "items image/png"},
        {"a GIF among its types", clipboard({{QStringLiteral("image/png"), "P"}, {QStringLiteral("image/gif"), "G"}}), "items image/gif"},
        {"a web picture with its address",
         clipboard({{QStringLiteral("image/png"), "P"}}, QStringLiteral(" https://a.test/cat.png\n")), "items image/png"},
        {"words with a rendering", clipboard({{QStringLiteral("image/png"), "P"}}, QStringLiteral("Some words")), "none"},
        {"a link to a JPG", clipboard({}, QStringLiteral("https://a.test/photo.JPG")), "link https://a.test/photo.JPG"},
        {"a link to a video", clipboard({}, QStringLiteral("http://a.test/v.webm")), "link http://a.test/v.webm"},
        {"a link to a page", clipboard({}, QStringLiteral("https://a.test/page.html")), "none"},
        {"a link and a word", clipboard({}, QStringLiteral("https://a.test/cat.png please")), "none"},
        {"another scheme", clipboard({}, QStringLiteral("ftp://a.test/cat.png")), "none"},
        {"plain words", clipboard({}, QStringLiteral("cat.png")), "none"},
        {"two pictures and a text file", clipboard({}, std::nullopt, {picture, notes, video}),
         "items image/png:a.png video/mp4:b.mp4"},
        {"a text file only", clipboard({}, QStringLiteral("text too"), {notes}), "none"},
    };
    // Taken by reference because each case holds a unique_ptr and cannot be copied.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(described(PasteboardMedia::read(*test.data)), test.expected);
    }
    // Any file offers the paste, also one that read() then finds nothing in.
    EXPECT_TRUE(PasteboardMedia::hasMedia(*clipboard({}, std::nullopt, {notes})));
    EXPECT_FALSE(PasteboardMedia::hasMedia(*clipboard({}, QStringLiteral("words"))));
}

TEST(PasteboardMedia, ItemsHandOverTheirBytesAndOnlyWithinTheBound)
{
    test::TempFolder folder;
    const QUrl picture = QUrl::fromLocalFile(folder.write(QStringLiteral("a.gif"), "GIF89a..."));
    const std::optional<PastedMedia> files = PasteboardMedia::read(*clipboard({}, std::nullopt, {picture}));
    ASSERT_TRUE(files);
    // at(0) throws on an empty list, so a missing item fails the test instead of reading out of
    // bounds.
    EXPECT_EQ(std::get<std::vector<ItemProvider>>(*files).at(0).loadData(), QByteArray("GIF89a..."));

    // The temporary mime data is destroyed at the end of this statement, before loadData() runs
    // below, so an item must not depend on the clipboard object staying alive.
    const std::optional<PastedMedia> data = PasteboardMedia::read(*clipboard({{QStringLiteral("image/png"), "PNG"}}));
    ASSERT_TRUE(data);
    EXPECT_EQ(std::get<std::vector<ItemProvider>>(*data).at(0).loadData(), QByteArray("PNG"));

    // One byte over the limit, the smallest size that must be refused. The result still holds a
    // value, but its item list is empty.
    const QByteArray huge(PasteboardMedia::maxItemBytes + 1, 'x');
    const std::optional<PastedMedia> tooLarge = PasteboardMedia::read(*clipboard({{QStringLiteral("image/png"), huge}}));
    ASSERT_TRUE(tooLarge);
    EXPECT_TRUE(std::get<std::vector<ItemProvider>>(*tooLarge).empty());
}

TEST(PasteboardMedia, APasteGoesToTheHostFirstAndToTheTextWhenItRefuses)
{
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "the host takes it" : "the host refuses it");
        // Declared before the editor, whose callback writes to it by reference, and fresh for each
        // pass.
        std::vector<std::string> offered;
        MarkdownEditorConfiguration configuration;
        configuration.enabledFeatures = MarkdownFeatureSets::standard();
        configuration.onPasteMedia = [&](const PastedMedia& media) {
            offered.push_back(described(media));
            return takes;
        };
        MarkdownEditor editor(QStringLiteral("Start"), configuration);
        editor.show();
        // The key press below needs a window on screen and a focused view.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        DecoratingTextView* view = editor.textViews().at(0)->textView();
        editor.activateWindow();
        view->setFocus();
        view->moveCursor(QTextCursor::End);
        // The clipboard takes ownership of the mime data, hence release(). The leading space shows
        // the two routes apart: the host gets the address trimmed, while the text paste keeps the
        // space after "Start".
        QApplication::clipboard()->setMimeData(clipboard({}, QStringLiteral(" https://a.test/cat.png")).release());
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();
        // Exactly one offer in both passes, so a refusal does not lead to a second one.
        EXPECT_EQ(offered, std::vector<std::string>{"link https://a.test/cat.png"});
        // Pasted as plain text, the address is kept from becoming a link.
        EXPECT_EQ(editor.markdown(), takes ? QStringLiteral("Start") : QStringLiteral("Start https\\://a.test/cat.png"));
    }
}

}  // namespace
