/*
 * Builds a centred, scrolling column and fills it from the page given to setPage, which is stored
 * because the buttons read it again when clicked. setPage and setTheme touch different parts and
 * may come in either order. A change of icons runs setPage again with the stored page. Whatever
 * can alter the room for the buttons ends in arrangeButtons, which sets the column's width before
 * choosing a row or a column. The model hears through noteFirstScreen that the card is on screen,
 * either from showEvent or when the document changes under a visible card.
 */
#include "Verrin/app/window/WebPageCard.h"

#include "Verrin/app/desktop/DefaultApplications.h"
#include "Verrin/app/desktop/DesktopActions.h"
#include "Verrin/app/window/OpenHTMLPageButton.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/history/Favicons.h"
#include "Verrin/loading/addresses/AddressDisplay.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/pages/OpenElsewhere.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

namespace verrin {

namespace {

constexpr int titlePixels = 22;
constexpr int calloutPixels = 13;
constexpr qreal iconCornerRadius = 12;
// Space between the row's buttons, and between them in a column.
constexpr int rowSpacing = 24;
constexpr int columnSpacing = 10;

// Scales the colour's own alpha instead of replacing it: a colour at 0.5 taken with 0.6 ends at
// 0.3.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

QLabel* centredLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    // Titles come from web pages. With Qt's automatic format, one containing tags could be
    // rendered as rich text instead of being shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// The site's icon in a rounded square, or a globe in the text colour.
class WebPageCard::SiteIcon : public QWidget {
public:
    explicit SiteIcon(QWidget* parent) : QWidget(parent) { setFixedSize(iconSide, iconSide); }

    std::optional<QImage> image;
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area = rect();
        if (image) {
            QPainterPath clip;
            clip.addRoundedRect(area, iconCornerRadius, iconCornerRadius);
            // The image is stretched over the whole square, so only the clip rounds its corners.
            painter.setClipPath(clip);
            painter.drawImage(area, *image);
            return;
        }
        // A globe drawn with thin strokes, like a light symbol at 44 points.
        const QRectF globe = area.adjusted(6, 6, -6, -6);
        painter.setPen(QPen(withAlpha(color, 0.45), 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(globe);
        // A meridian: with a globe 40 wide, 11.2 comes off each side, which leaves an ellipse 17.6
        // wide.
        painter.drawEllipse(globe.adjusted(globe.width() * 0.28, 0, -globe.width() * 0.28, 0));
        painter.drawLine(QPointF(globe.center().x(), globe.top()), QPointF(globe.center().x(), globe.bottom()));
        painter.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
        const qreal band = globe.height() * 0.25;
        for (const qreal y : {globe.top() + band, globe.bottom() - band}) {
            // Half the chord of the circle at height y, so that the parallels end on the outline.
            // With a radius of 20 and y 10 from the centre, it is the root of 400 - 100, about
            // 17.3. The max keeps rounding from handing a negative number to the root.
            const qreal half = std::sqrt(std::max(0.0, 0.25 * globe.width() * globe.width() - std::pow(y - globe.center().y(), 2)));
            painter.drawLine(QPointF(globe.center().x() - half, y), QPointF(globe.center().x() + half, y));
        }
    }
};

// The icon, labels and buttons take m_column as their parent in the initialiser list, so m_column
// must stay declared before them. It and m_buttons start without a parent and get one when they
// are added to the layouts below.
WebPageCard::WebPageCard(BrowserModel& model, Favicons* icons, ElsewhereDesktop& desktop, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_icons(icons)
    , m_desktop(desktop)
    , m_column(new QWidget)
    , m_icon(new SiteIcon(m_column))
    , m_title(centredLabel(m_column))
    , m_site(centredLabel(m_column))
    , m_explanation(centredLabel(m_column))
    , m_open(new QPushButton(m_column))
    , m_copy(new QPushButton(tr("Copy Address"), m_column))
    , m_feed(new QPushButton(tr("Read the Feed"), m_column))
    , m_buttons(new QBoxLayout(QBoxLayout::LeftToRight))
{
    // Lets the card itself take the focus, by Tab or by a click, so that Return reaches
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(margin, margin, margin, margin);
    // The equal stretches above and below centre the column while there is height to spare. In a
    // short card they shrink to nothing and the content scrolls.
    centring->addStretch(1);
    centring->addWidget(m_column, 0, Qt::AlignHCenter);
    centring->addStretch(1);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    QFont titleFont = font();
    titleFont.setPixelSize(titlePixels);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    column->addSpacing(4);
    QFont callout = font();
    callout.setPixelSize(calloutPixels);
    m_site->setFont(callout);
    column->addWidget(m_site);
    column->addSpacing(14);
    m_explanation->setText(tr("This page is made for a web browser."));
    column->addWidget(m_explanation);
    column->addSpacing(22);
    QFont large = font();
    large.setPixelSize(calloutPixels + 2);
    m_open->setFont(large);
    m_open->setDefault(true);
    m_open->setMinimumHeight(32);
    column->addWidget(m_open, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    for (QPushButton* button : {m_copy, m_feed})
        button->setFlat(true);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->addWidget(m_copy, 0, Qt::AlignHCenter);
    m_buttons->addWidget(m_feed, 0, Qt::AlignHCenter);
    column->addLayout(m_buttons);

    connect(m_open, &QPushButton::clicked, this, &WebPageCard::openInBrowser);
    connect(m_copy, &QPushButton::clicked, this, &WebPageCard::copyAddress);
    connect(m_feed, &QPushButton::clicked, this, &WebPageCard::readFeed);
    if (m_icons)
        connect(m_icons, &Favicons::iconsChanged, this, [this] {
            // The title label holds the title exactly as setPage last got it, so running setPage
            // again changes the icon without altering the text.
            if (m_page)
                setPage(*m_page, m_title->text());
        });
    connect(&model, &BrowserModel::documentIDChanged, this, [this] {
        // A hidden card reports nothing here; showEvent does so when it appears.
        if (isVisible() && m_model)
            m_model->noteFirstScreen(m_model->documentID());
    });
}

// For a page on example.org, the title "News" gives the host as the line, while the title
// "example.org" gives none, since the line would repeat it. The comparison is case-sensitive.
std::optional<QString> WebPageCard::siteLine(const URL& page, const QString& title)
{
    const std::optional<QString> host = lowercasedHost(page);
    if (!host)
        return std::nullopt;
    QString shown = displayAddress(*host);
    if (shown == title)
        return std::nullopt;
    return shown;
}

void WebPageCard::setPage(const LoadedPage& page, const QString& title)
{
    m_page = page;
    // The card only reads the icons: it never starts a fetch.
    m_icon->image = m_icons ? m_icons->image(page.url) : std::nullopt;
    m_icon->update();
    m_title->setText(title);
    const std::optional<QString> site = siteLine(page.url, title);
    m_site->setText(site.value_or(QString()));
    // An empty but visible label would still take up a line's height in the column.
    m_site->setVisible(site.has_value());
    showOpenLabel();
    // The browser's name may still be on its way.
    whenDefaultBrowserNameKnown(this, [this] { showOpenLabel(); });
    // Must come before arrangeButtons, which counts the feed button's width only when that button
    // is not hidden.
    m_feed->setVisible(!page.feeds.isEmpty());
    arrangeButtons();
}

// The width is measured after the text is set and replaces the earlier minimum, so the button
// follows a label that grows or shrinks. A label 120 pixels wide gives a minimum of 168, 24 on
// each side.
void WebPageCard::showOpenLabel()
{
    m_open->setText(openInBrowserLabel());
    // A large button: room around its label.
    m_open->setMinimumWidth(m_open->fontMetrics().horizontalAdvance(m_open->text()) + 48);
}

void WebPageCard::setTheme(const Theme& theme)
{
    m_theme = theme;
    applyColors();
}

void WebPageCard::applyColors()
{
    if (!m_theme)
        return;
    const QColor text = m_theme->resolved(m_theme->text);
    m_icon->color = text;
    m_icon->update();
    // Only the labels get the text colour. The card's own palette, which the buttons inherit, is
    // changed in its Window role alone.
    QPalette shown = palette();
    shown.setColor(QPalette::WindowText, text);
    m_title->setPalette(shown);
    QPalette faded = shown;
    faded.setColor(QPalette::WindowText, withAlpha(text, 0.6));
    m_site->setPalette(faded);
    m_explanation->setPalette(faded);
    QPalette background = palette();
    if (m_theme->background) {
        background.setColor(QPalette::Window, m_theme->resolved(*m_theme->background));
        setAutoFillBackground(true);
    } else {
        setAutoFillBackground(false);
    }
    setPalette(background);
}

bool WebPageCard::buttonsInARow() const
{
    return m_buttons->direction() == QBoxLayout::LeftToRight;
}

bool WebPageCard::showsSiteIcon() const
{
    return m_icon->image.has_value();
}

// A card 1000 wide gives the column its full 440; one 300 wide gives 300 - 64 = 236. Buttons of
// 110 and 100 need 110 + 24 + 100 = 234, so they still stand in a row there, but at a width of 290
// the column has 226 and they are stacked. Below 64 the outer max stops at 0, as a widget cannot
// have a negative width.
void WebPageCard::arrangeButtons()
{
    // The column takes the card's width, up to its own, so that text wraps
    // only where it must.
    const int columnShown = std::max(0, std::min(columnWidth, width() - 2 * margin));
    m_column->setFixedWidth(columnShown);
    int rowWidth = m_copy->sizeHint().width();
    // isVisible would be false for as long as the card itself is not shown, and setPage may run
    // before that. isHidden tells only whether the button was hidden on its own account.
    if (!m_feed->isHidden())
        rowWidth += rowSpacing + m_feed->sizeHint().width();
    const bool row = rowWidth <= columnShown;
    m_buttons->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_buttons->setSpacing(row ? rowSpacing : columnSpacing);
}

void WebPageCard::openInBrowser()
{
    // The HTML page, when one is set, goes before the loaded address. The browser can therefore
    // open a different address from the one copyAddress puts on the clipboard, which is the page's
    // url.
    if (m_page)
        m_desktop.open(m_page->htmlPage.value_or(m_page->url));
}

void WebPageCard::copyAddress()
{
    if (!m_page || !m_model)
        return;
    copyURLToClipboard(m_page->url);
    m_model->setNotice(tr("Address copied"));
}

void WebPageCard::readFeed()
{
    // Only the first feed is opened. The emptiness check guards first(), which must not be called
    // on an empty list.
    if (m_page && !m_page->feeds.isEmpty() && m_model)
        m_model->open(m_page->feeds.first().url, std::nullopt, BrowserModel::Arrival::link);
}

void WebPageCard::keyPressEvent(QKeyEvent* event)
{
    // Outside a QDialog, a default button does not answer Return unless it has the focus, so the
    // card presses it. Key_Enter is the key on the number pad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_open->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WebPageCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeButtons();
}

void WebPageCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    arrangeButtons();
    // Runs at each show event, so one document can be reported more than once.
    if (m_model)
        m_model->noteFirstScreen(m_model->documentID());
}

}  // namespace verrin
