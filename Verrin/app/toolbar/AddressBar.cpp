#include "Verrin/app/toolbar/AddressBar.h"

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/toolbar/AddressDrag.h"
#include "Verrin/browser/PageFetch.h"
#include "Verrin/loading/addresses/WebAddress.h"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>

#include <functional>
#include <memory>

namespace verrin {

// The thin line that shows how far a load has come.
class ProgressLine : public QWidget {
public:
    using QWidget::QWidget;

    double value = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath line;
        line.addRoundedRect(QRectF(0, 0, width() * value, height()), height() / 2.0, height() / 2.0);
        painter.fillPath(line, palette().highlight());
    }
};

// The transparent layer over the field: a click focuses the field, a drag
// takes the page's address out.
class PageDragArea : public QWidget {
public:
    PageDragArea(AddressBar* bar, QWidget* parent)
        : QWidget(parent)
        , m_bar(bar)
    {
        setCursor(Qt::IBeamCursor);
    }

    std::function<std::unique_ptr<QMimeData>()> dragData;

protected:
    void mousePressEvent(QMouseEvent* event) override { m_pressedAt = event->position().toPoint(); }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
            return;
        if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_pressedAt.reset();
        auto* drag = new QDrag(this);
        drag->setMimeData(dragData().release());
        drag->exec(Qt::CopyAction | Qt::LinkAction);
    }

    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_pressedAt)
            m_bar->focusField();
        m_pressedAt.reset();
    }

private:
    AddressBar* m_bar;
    std::optional<QPoint> m_pressedAt;
};

namespace {

// Where the progress line lies in the bar.
constexpr int progressInset = 22;
constexpr int progressHeight = 3;
constexpr int progressBottomGap = 1;

// The load line grows quickly to this point and then waits for the load.
constexpr double progressStart = 0.05;
constexpr double progressWaiting = 0.8;
constexpr int progressGrowMilliseconds = 3000;
constexpr int progressFinishMilliseconds = 250;

QIcon lockIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::gray, 1.6));
    painter.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    painter.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
    painter.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::gray);
    painter.drawRoundedRect(QRectF(3, 7, 10, 8), 1.5, 1.5);
    return QIcon(pixmap);
}

}  // namespace

AddressBar::AddressBar(QWidget* parent)
    : QWidget(parent)
    , m_address(aboutHomeURL())
    , m_lock(new QLabel(this))
    , m_field(new QLineEdit(this))
    , m_button(new QToolButton(this))
    , m_dragArea(new PageDragArea(this, m_field))
    , m_progressLine(new ProgressLine(this))
    , m_progressAnimation(new QVariantAnimation(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    m_lock->setPixmap(lockIcon().pixmap(16, 16));
    m_lock->setToolTip(tr("Secure connection (HTTPS)"));
    layout->addWidget(m_lock);
    m_field->setPlaceholderText(tr("Address, or words from a page you read"));
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);
    m_button->setAutoRaise(true);
    layout->addWidget(m_button);

    m_dragArea->dragData = [this] { return addressMimeData(m_address, m_title); };
    m_progressLine->hide();
    connect(m_progressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progressLine->value = value.toDouble();
        m_progressLine->update();
    });

    connect(m_field, &QLineEdit::textChanged, this, &AddressBar::cleanText);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        Q_EMIT submitted(m_field->text());
        m_field->clearFocus();
    });
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_loading)
            Q_EMIT stopRequested();
        else
            Q_EMIT reloadRequested();
    });
    refresh();
}

void AddressBar::addAccessory(QWidget* widget)
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->insertWidget(row->indexOf(m_button), widget);
}

void AddressBar::setPage(const URL& address, const QString& title)
{
    m_address = address;
    m_title = title;
    refresh();
}

void AddressBar::setText(const QString& text)
{
    if (m_field->text() != text)
        m_field->setText(text);
}

QString AddressBar::text() const
{
    return m_field->text();
}

void AddressBar::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        startProgress();
    else if (m_progressLine->isVisible())
        finishProgress();
    refresh();
}

void AddressBar::documentShown()
{
    if (!m_loading)
        finishProgress();
}

void AddressBar::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

bool AddressBar::showsLock() const
{
    return !m_lock->isHidden();
}

bool AddressBar::showsDragLayer() const
{
    return !m_dragArea->isHidden();
}

std::optional<double> AddressBar::progress() const
{
    if (m_progressLine->isHidden())
        return std::nullopt;
    return m_progressLine->value;
}

void AddressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_progressLine->setGeometry(progressInset, height() - progressBottomGap - progressHeight,
        std::max(0, width() - 2 * progressInset), progressHeight);
    m_dragArea->setGeometry(m_field->rect());
}

bool AddressBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            refresh();
        else if (event->type() == QEvent::Resize)
            m_dragArea->setGeometry(m_field->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void AddressBar::cleanText(const QString& text)
{
    const QString cleaned = cleanAddressText(text, CollapseRuns::no);
    if (cleaned != text) {
        // Setting the cleaned text comes back here once more.
        m_field->setText(cleaned);
        return;
    }
    Q_EMIT textChanged(text);
}

void AddressBar::refresh()
{
    // The start page: an empty field with its placeholder, nothing to drag or reload.
    const bool atStart = m_address == aboutHomeURL();
    m_lock->setVisible(m_address.scheme.value_or(QString()).toLower() == u"https");
    if (m_loading) {
        m_button->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
        m_button->setToolTip(tr("Stop Loading (%1)").arg(shortcutText(Command::stop)));
        m_button->setAccessibleName(tr("Stop"));
    } else {
        m_button->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
        m_button->setToolTip(tr("Reload (%1)").arg(shortcutText(Command::reload)));
        m_button->setAccessibleName(tr("Reload"));
    }
    m_button->setVisible(m_loading || !atStart);
    m_dragArea->setVisible(!m_field->hasFocus() && !atStart && !m_loading);
    m_dragArea->raise();
}

void AddressBar::startProgress()
{
    m_progressAnimation->stop();
    m_progressLine->value = progressStart;
    m_progressLine->show();
    m_progressLine->raise();
    m_progressAnimation->setStartValue(progressStart);
    m_progressAnimation->setEndValue(progressWaiting);
    m_progressAnimation->setDuration(progressGrowMilliseconds);
    m_progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    disconnect(m_progressAnimation, &QVariantAnimation::finished, m_progressLine, nullptr);
    m_progressAnimation->start();
}

void AddressBar::finishProgress()
{
    m_progressAnimation->stop();
    if (m_progressLine->isHidden()) {
        m_progressLine->value = progressStart;
        m_progressLine->show();
        m_progressLine->raise();
    }
    m_progressAnimation->setStartValue(m_progressLine->value);
    m_progressAnimation->setEndValue(1.0);
    m_progressAnimation->setDuration(progressFinishMilliseconds);
    m_progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    disconnect(m_progressAnimation, &QVariantAnimation::finished, m_progressLine, nullptr);
    connect(m_progressAnimation, &QVariantAnimation::finished, m_progressLine, [this] { m_progressLine->hide(); });
    m_progressAnimation->start();
}

}  // namespace verrin
