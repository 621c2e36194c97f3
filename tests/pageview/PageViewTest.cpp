#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/pageview/PageScrollView.h"
#include "Verrin/pageview/PageViewHost.h"
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/PageColumn.h"
#include "Verrin/rendering/PictureSource.h"
#include "markdown/MarkdownParser.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

MarkdownView::Inputs inputsFor(const QString& page, int documentID = 1)
{
    MarkdownView::Inputs inputs;
    inputs.document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    inputs.baseURL = URL::parse(u"https://example.com/page");
    inputs.documentID = documentID;
    return inputs;
}

const QString decoratedPage = QStringLiteral(
    "# Title\n\nA paragraph with `code`.\n\n> Quoted words\n\n---\n\n```\nlet x = 1\n```\n\n"
    "| Name | Count |\n|---|--:|\n| Apples | 3 |\n\nThe end.\n");

QString longPage()
{
    QString page;
    for (int i = 0; i < 300; ++i)
        page += QStringLiteral("## Part %1\n\nParagraph %1 with enough words to fill a line or two of the column.\n\n").arg(i);
    return page;
}

struct View {
    MarkdownView view;
    explicit View(const MarkdownView::Inputs& inputs)
    {
        view.resize(900, 600);
        view.show();
        view.update(inputs);
        layout()->layoutAll();
    }
    LinkTextView& text() { return view.textView(); }
    PageLayout* layout() { return text().pageLayout(); }
    int topOffset() { return text().textOffset(text().visibleRect().top()).value_or(-1); }
};

struct RecordingHost : PageViewHost {
    int reloads = 0;
    std::vector<double> pulls;
    std::vector<std::optional<URL>> hovers;
    void openURL(const URL&) override {}
    void openLink(const URL&, LinkTarget) override {}
    void linkHovered(const std::optional<URL>& url) override { hovers.push_back(url); }
    void selectionChanged(bool, bool) override {}
    void sectionChanged(const std::optional<QString>&) override {}
    void firstScreenLoaded(int) override {}
    void registerPageView(LinkTextView*) override {}
    bool refreshes_ = true;
    bool refreshes() const override { return refreshes_; }
    void pageRefresh() override { ++reloads; }
    void pagePull(double progress) override { pulls.push_back(progress); }
    bool isEditing() const override { return false; }
};

void wheel(QWidget& viewport, double dy, Qt::ScrollPhase phase)
{
    QWheelEvent event(QPointF(100, 100), viewport.mapToGlobal(QPointF(100, 100)), QPoint(0, int(dy)),
                      QPoint(0, int(dy * 4)), Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(&viewport, &event);
}

}  // namespace

TEST(LinkTextView, CopiesTheReadersTextAcrossDecoratedBlocksAndTables)
{
    View page(inputsFor(decoratedPage));
    page.text().selectAll();
    page.text().copy();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied.toStdString(),
              "Title\nA paragraph with code.\nQuoted words\n---\nlet x = 1\nName\tCount\nApples\t3\nThe end.");
    EXPECT_EQ(page.text().plainText(0, page.text().document()->characterCount()), QString());
}

TEST(LinkTextView, AMouseDragSelectsFromAParagraphIntoATable)
{
    View page(inputsFor(decoratedPage));
    QTextDocument& document = *page.text().document();
    QTextBlock first = document.begin().next();
    QTextBlock row;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text().contains(QStringLiteral("Apples")))
            row = block;
    ASSERT_TRUE(row.isValid());
    const QPointF start = first.layout()->position() + first.layout()->lineAt(0).rect().topLeft() + QPointF(2, 5);
    const QPointF end = row.layout()->position() + row.layout()->lineAt(1).rect().center();
    QWidget* viewport = page.text().viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, start.toPoint());
    QTest::mouseMove(viewport, end.toPoint());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end.toPoint());
    const QTextCursor cursor = page.text().textCursor();
    EXPECT_LE(cursor.selectionStart(), first.position() + 1);
    EXPECT_GT(cursor.selectionEnd(), row.position());
    const QString selected = page.text().plainText(cursor.selectionStart(), cursor.selectionEnd());
    EXPECT_TRUE(selected.contains(QStringLiteral("---\n"))) << selected.toStdString();
    EXPECT_TRUE(selected.contains(QStringLiteral("Apples\t"))) << selected.toStdString();
}

TEST(LinkTextView, HoverReportsEachLinkOnce)
{
    RecordingHost host;
    View page(inputsFor(QStringLiteral("Go [there](https://example.com/there) now, or [elsewhere](/else).\n")));
    page.text().setHost(&host);
    const QTextBlock block = page.text().document()->begin();
    const QTextLine line = block.layout()->lineAt(0);
    const int there = block.text().indexOf(QStringLiteral("there"));
    const QPointF origin = block.layout()->position();
    const auto pointAt = [&](int index) {
        return (origin + QPointF(line.cursorToX(index) + 2, line.y() + line.height() / 2)).toPoint();
    };
    QTest::mouseMove(page.text().viewport(), pointAt(there));
    QTest::mouseMove(page.text().viewport(), pointAt(there + 2));
    QTest::mouseMove(page.text().viewport(), pointAt(block.text().indexOf(QStringLiteral("else"))));
    ASSERT_EQ(host.hovers.size(), 2u);
    EXPECT_EQ(host.hovers[0], URL::parse(u"https://example.com/there"));
    EXPECT_EQ(host.hovers[1], URL::parse(u"https://example.com/else"));
    EXPECT_EQ(page.text().viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(PageColumn, CentresTheColumnWithAMinimumInset)
{
    const std::pair<double, double> cases[] = {{1000, 120}, {833, 37}, {832, 36}, {400, 36}};
    for (const auto& [width, inset] : cases)
        EXPECT_EQ(PageColumn::sideInset(width, 760), inset) << width;
    EXPECT_EQ(PageColumn::width(Theme::standard()), 720);
}

TEST(MarkdownView, KeepsTheParagraphAtTheTopAcrossThemeAndZoomChanges)
{
    MarkdownView::Inputs inputs = inputsFor(longPage());
    View page(inputs);
    const QTextBlock middle = page.text().document()->findBlockByNumber(301);
    page.text().scrollToOffset(middle.position(), 0);
    const int before = page.topOffset();
    EXPECT_EQ(before, middle.position());
    const int renders = page.view.renderCount();

    inputs.theme = Theme::builtIn().at(Theme::ID::paper);
    page.view.update(inputs);
    EXPECT_EQ(page.view.renderCount(), renders + 1);
    EXPECT_EQ(page.topOffset(), before);

    inputs.zoom = 1.5;
    page.view.update(inputs);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.topOffset(), before);

    // The same inputs again render nothing.
    page.view.update(inputs);
    EXPECT_EQ(page.view.renderCount(), renders + 2);
}

TEST(MarkdownView, ANewDocumentStartsAtItsTopOrItsSavedOffset)
{
    MarkdownView::Inputs inputs = inputsFor(longPage(), 1);
    View page(inputs);
    page.text().scrollToOffset(page.text().document()->findBlockByNumber(200).position(), 0);
    inputs.documentID = 2;
    page.view.update(inputs);
    EXPECT_EQ(page.text().verticalScrollBar()->value(), 0);

    const int offset = page.text().document()->findBlockByNumber(120).position() + 3;
    inputs.documentID = 3;
    inputs.restoreOffset = offset;
    page.view.update(inputs);
    EXPECT_EQ(page.topOffset(), offset - 3);
}

TEST(MarkdownView, ScrollsToAnAnchorGivenInCapitals)
{
    MarkdownView::Inputs inputs = inputsFor(longPage());
    View page(inputs);
    bool handled = false;
    QObject::connect(&page.view, &MarkdownView::scrollAnchorHandled, [&] { handled = true; });
    inputs.scrollAnchor = QStringLiteral("Part-150");
    page.view.update(inputs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
    const QTextBlock heading = page.text().document()->findBlockByNumber(300);
    EXPECT_EQ(page.text().verticalScrollBar()->value(),
              int(page.layout()->blockBoundingRect(heading).top() - 12));
}

TEST(MarkdownView, AnchorsFindHeadingsInAnyScript)
{
    struct Case {
        const char* heading;
        // As a link in a page writes it; the address carries it percent-encoded.
        const char* link;
    };
    const QList<Case> cases{
        {"Café", "#café"},
        {"Über uns", "#über-uns"},
        {"Über uns", "#%C3%BCber-uns"},
        {"Über uns", "#Über uns"},
        // Decomposed in the page, composed in the link.
        {"Cafe\u0301 au lait", "#caf%C3%A9-au-lait"},
        {"Привет, мир!", "#привет-мир"},
        {"Ελληνικά", "#ΕΛΛΗΝΙΚΆ"},
        {"日本語の見出し", "#日本語の見出し"},
        {"مرحبا بالعالم", "#مرحبا-بالعالم"},
        {"Q&A: 100% sure?", "#qa-100-sure"},
        {"Notes", "#notes"},
    };
    QString page;
    for (const Case& test : cases)
        page += u"## "_qs + QString::fromUtf8(test.heading) + u"\n\nText.\n\n"_qs;
    page += u"## Notes\n\nA twin: anchors go to the first.\n\n"_qs + longPage();
    MarkdownView::Inputs inputs = inputsFor(page);
    View view(inputs);
    for (int index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        SCOPED_TRACE(test.link);
        const std::optional<URL> link = URL::parse(u"https://example.com/page"_qs + QString::fromUtf8(test.link));
        ASSERT_TRUE(link && link->fragment);
        inputs.scrollAnchor = link->fragment;
        view.view.update(inputs);
        QCoreApplication::processEvents();
        // Of twins, the first.
        int first = 0;
        while (qstrcmp(cases[first].heading, test.heading) != 0)
            ++first;
        const QTextBlock heading = view.text().document()->findBlockByNumber(2 * first);
        EXPECT_EQ(view.text().verticalScrollBar()->value(),
                  std::max(0, int(view.layout()->blockBoundingRect(heading).top() - 12)));
        view.text().verticalScrollBar()->setValue(view.text().verticalScrollBar()->maximum());
    }
}

TEST(PageScrollView, PullingPastTheTopArmsAndReleasingReloads)
{
    RecordingHost host;
    MarkdownView::Inputs inputs = inputsFor(QStringLiteral("Short page.\n"));
    View page(inputs);
    page.view.setHost(&host);
    page.view.update(inputs);
    QWidget& viewport = *page.text().viewport();
    PageScrollView& scroll = page.view.scrollView();

    wheel(viewport, 35, Qt::ScrollBegin);
    EXPECT_DOUBLE_EQ(scroll.wheelOpacity(), 1);
    EXPECT_FALSE(scroll.isWheelSpinning());
    EXPECT_DOUBLE_EQ(host.pulls.back(), 0.5);
    wheel(viewport, 34, Qt::ScrollUpdate);
    EXPECT_FALSE(scroll.isArmed());
    wheel(viewport, 1, Qt::ScrollUpdate);
    EXPECT_TRUE(scroll.isArmed());
    EXPECT_TRUE(scroll.isWheelSpinning());
    wheel(viewport, 70, Qt::ScrollUpdate);
    EXPECT_DOUBLE_EQ(host.pulls.back(), 1);
    wheel(viewport, 0, Qt::ScrollEnd);
    EXPECT_EQ(host.reloads, 1);
    EXPECT_TRUE(scroll.isRefreshing());
    EXPECT_DOUBLE_EQ(host.pulls.back(), 0);
    // A new page ends the refresh.
    inputs.documentID = 2;
    page.view.update(inputs);
    EXPECT_FALSE(scroll.isRefreshing());

    // Released short of the arming distance: no reload.
    wheel(viewport, 69, Qt::ScrollBegin);
    wheel(viewport, 0, Qt::ScrollEnd);
    EXPECT_EQ(host.reloads, 1);
}

TEST(PageScrollView, AWheelWithoutPhasesEndsItsGestureWhenIdle)
{
    RecordingHost host;
    MarkdownView::Inputs inputs = inputsFor(QStringLiteral("Short page.\n"));
    View page(inputs);
    page.view.setHost(&host);
    page.view.update(inputs);
    for (int i = 0; i < 4; ++i)
        wheel(*page.text().viewport(), 20, Qt::NoScrollPhase);
    EXPECT_TRUE(page.view.scrollView().isArmed());
    EXPECT_EQ(host.reloads, 0);
    QTest::qWait(int(PageScrollView::idleEnd.count()) * 2);
    EXPECT_EQ(host.reloads, 1);
}

TEST(PageScrollView, WithoutRefreshingThePullShowsNothing)
{
    RecordingHost host;
    host.refreshes_ = false;
    MarkdownView::Inputs inputs = inputsFor(QStringLiteral("Short page.\n"));
    View page(inputs);
    page.view.setHost(&host);
    page.view.update(inputs);
    wheel(*page.text().viewport(), 80, Qt::ScrollBegin);
    wheel(*page.text().viewport(), 0, Qt::ScrollEnd);
    EXPECT_TRUE(host.pulls.empty());
    EXPECT_EQ(page.view.scrollView().wheelOpacity(), 0);
}

TEST(PageScrollView, SpacePagesByAlmostAScreen)
{
    EXPECT_EQ(PageScrollView::pageStep(800), 760);
    EXPECT_EQ(PageScrollView::pageStep(200), 175);
    View page(inputsFor(longPage()));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    EXPECT_FALSE(PageScrollView::handleSpaceKey(control, page.text()));
    ASSERT_TRUE(PageScrollView::handleSpaceKey(space, page.text()));
    ASSERT_TRUE(PageScrollView::handleSpaceKey(space, page.text()));
    const int step = int(PageScrollView::pageStep(page.text().viewport()->height()));
    QTest::qWait(int(PageScrollView::pagingDuration.count()) + 200);
    EXPECT_NEAR(page.text().verticalScrollBar()->value(), 2 * step, 1);
}

TEST(MarkdownView, FollowsTheSystemAppearanceAtTheSamePlace)
{
    MarkdownView::Inputs inputs = inputsFor(longPage());
    View page(inputs);
    const QTextBlock middle = page.text().document()->findBlockByNumber(301);
    page.text().scrollToOffset(middle.position(), 0);
    const int before = page.topOffset();
    const int renders = page.view.renderCount();
    const auto textColor = [&page] {
        return page.text().document()->findBlockByNumber(301).begin().fragment().charFormat().foreground().color();
    };
    const QColor light = textColor();

    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    page.layout()->layoutAll();
    const int darkRenders = page.view.renderCount();
    const QColor darkText = textColor();
    const int darkTop = page.topOffset();
    QApplication::setPalette(original);
    QCoreApplication::processEvents();

    EXPECT_EQ(darkRenders, renders + 1);
    EXPECT_NE(darkText, light);
    EXPECT_EQ(darkTop, before);
    EXPECT_EQ(page.view.renderCount(), renders + 2);
    EXPECT_EQ(textColor(), light);
}

namespace {

// Pictures that stay loading until the test lets them arrive.
struct HeldPictures : PictureSource {
    PictureState picture;
    std::vector<std::function<void()>> finished;
    PictureState state(const RemoteImageAttachment&) override { return picture; }
    void load(const std::shared_ptr<const RemoteImageAttachment>&, std::function<void()> done) override
    {
        finished.push_back(std::move(done));
    }
    void arrive()
    {
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        picture = {image, false};
        for (const auto& done : finished)
            done();
    }
};

struct PictureView {
    HeldPictures pictures;
    LinkTextView view;
    explicit PictureView(const QString& page)
    {
        const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
        view.resize(900, 600);
        view.setPage(DocumentRenderer::render(document.blocks, document.frontMatter,
                                              URL::parse(u"https://example.com/page"), Theme::standard(), 1)
                         .text,
                     &pictures);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.pageLayout()->layoutAll();
        view.viewport()->repaint();
    }
    ~PictureView() { view.detachPictures(); }
    std::vector<QRectF> loading() const { return view.pageLayout()->loadingPictures(QRectF(0, 0, 1e6, 1e6)); }
};

}  // namespace

TEST(LinkTextView, SpinnersTurnOnlyWhileAPictureOnScreenLoads)
{
    PictureView page(QStringLiteral("Before\n\n![A cat](https://example.com/cat.png)\n\nAfter\n"));
    ASSERT_EQ(page.loading().size(), 1u);
    EXPECT_TRUE(page.view.isAnimatingPictures());

    // A turn repaints the spinner and nothing else.
    const QImage first = page.view.viewport()->grab().toImage();
    QTest::qWait(120);
    const QImage turned = page.view.viewport()->grab().toImage();
    const QRect spinner = page.loading().front().toAlignedRect();
    EXPECT_NE(first.copy(spinner), turned.copy(spinner));
    EXPECT_EQ(first.copy(0, 0, first.width(), spinner.top()), turned.copy(0, 0, turned.width(), spinner.top()));

    page.pictures.arrive();
    QCoreApplication::processEvents();
    page.view.viewport()->repaint();
    EXPECT_TRUE(page.loading().empty());
    EXPECT_FALSE(page.view.isAnimatingPictures());
}

TEST(LinkTextView, SpinnersRestWhenNothingLoadsOrTheLoadingPictureIsOffScreen)
{
    PictureView plain(QStringLiteral("Only words here.\n"));
    EXPECT_FALSE(plain.view.isAnimatingPictures());

    PictureView below(QStringLiteral("![Far down](https://example.com/far.png)\n\n") + longPage());
    ASSERT_TRUE(below.view.isAnimatingPictures());
    below.view.verticalScrollBar()->setValue(below.view.verticalScrollBar()->maximum());
    below.view.viewport()->repaint();
    QTest::qWait(120);
    EXPECT_FALSE(below.view.isAnimatingPictures());
}

TEST(LinkTextView, APictureShowsItsTitleElseItsAltAsItsToolTip)
{
    struct Case {
        QString page;
        std::optional<QString> tip;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("![A cat](https://example.com/cat.png \"Sleeping\")\n"), QStringLiteral("Sleeping")},
        {QStringLiteral("![A cat](https://example.com/cat.png)\n"), QStringLiteral("A cat")},
        {QStringLiteral("![](https://example.com/cat.png)\n"), std::nullopt},
    };
    for (const Case& each : cases) {
        PictureView page(each.page);
        ASSERT_EQ(page.loading().size(), 1u) << each.page.toStdString();
        const QPoint centre = page.loading().front().center().toPoint();
        EXPECT_EQ(page.view.pictureToolTip(centre), each.tip) << each.page.toStdString();
        EXPECT_EQ(page.view.pictureToolTip(centre + QPoint(0, 400)), std::nullopt);
    }
}
