#include "Verrin/app/window/NoticeOverlay.h"

#include "Verrin/app/window/PublishedNotice.h"
#include "Verrin/browser/BrowserModel.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVariantAnimation>

namespace verrin {
namespace {

// Space between the notice and the bottom of the page.
constexpr int bottomMargin = 30;
// Space around the notice's content, left and right, then above and below.
constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 9;
// A long notice wraps; the overlay keeps this far from the page's sides.
constexpr int sideMargin = 24;
// Coming in and leaving.
constexpr int animationMilliseconds = 300;
// How opaque the capsule behind the text is.
constexpr int capsuleAlpha = 235;
// Round ends for a notice of one line, rounded corners for a longer one.
constexpr double capsuleRadius = 18;

}  // namespace

NoticeOverlay::NoticeOverlay(BrowserModel& model, QWidget* page)
    : QWidget(page)
    , m_model(model)
    , m_views(new QStackedLayout(this))
    , m_published(new PublishedNotice(model))
    , m_text(new QLabel)
    , m_animation(new QVariantAnimation(this))
{
    // The overlay's own margins: a stacked layout leaves its margins out of
    // its size and of its views' place.
    setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    // A notice's text is shown as it is, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_views->addWidget(m_published);
    m_views->addWidget(m_text);
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    m_animation->setDuration(animationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        place();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_shown)
            hide();
    });
    for (auto changed : {&BrowserModel::noticeChanged, &BrowserModel::showsPublishedNoticeChanged,
             &BrowserModel::lastPublicationChanged, &BrowserModel::urlChanged})
        connect(&model, changed, this, &NoticeOverlay::choose);
    page->installEventFilter(this);
    hide();
    choose();
}

void NoticeOverlay::choose()
{
    if (m_model.showsPublishedNotice() && m_model.canUndoPublish()) {
        m_views->setCurrentWidget(m_published);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        animateTo(1);
        return;
    }
    const std::optional<QString>& notice = m_model.notice();
    if (notice && !notice->isEmpty()) {
        m_text->setText(*notice);
        m_views->setCurrentWidget(m_text);
        // A plain notice lets clicks through to the page.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        animateTo(1);
        return;
    }
    animateTo(0);
}

void NoticeOverlay::animateTo(double end)
{
    m_shown = end > 0;
    if (m_shown) {
        show();
        raise();
    }
    place();
    if (m_progress == end && m_animation->state() != QAbstractAnimation::Running) {
        if (!m_shown)
            hide();
        return;
    }
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(end);
    m_animation->start();
}

bool NoticeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeOverlay::place()
{
    const QWidget* page = parentWidget();
    const int width = std::min(page->width() - 2 * sideMargin, std::max(sizeHint().width(), oneLineWidth()));
    // As high as the notice shown needs at that width, with its padding.
    const QWidget* view = m_views->currentWidget();
    const QMargins padding = contentsMargins();
    const int inner = width - padding.left() - padding.right();
    const int height = padding.top() + padding.bottom()
        + (view->hasHeightForWidth() ? view->heightForWidth(inner) : view->sizeHint().height());
    // Gone, the notice lies just below the page's bottom edge.
    const int shownTop = page->height() - bottomMargin - height;
    const int top = int(page->height() + (shownTop - page->height()) * m_progress);
    setGeometry((page->width() - width) / 2, top, width, height);
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(m_progress);
}

int NoticeOverlay::oneLineWidth() const
{
    if (m_views->currentWidget() != m_text)
        return 0;
    const QMargins padding = contentsMargins();
    return m_text->fontMetrics().size(0, m_text->text()).width() + padding.left() + padding.right();
}

void NoticeOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlpha(capsuleAlpha);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(fill);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(capsuleRadius, capsule.height() / 2);
    painter.drawRoundedRect(capsule, radius, radius);
}

}  // namespace verrin
