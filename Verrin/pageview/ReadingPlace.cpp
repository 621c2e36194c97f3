#include "Verrin/pageview/ReadingPlace.h"

#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/rendering/PageLayout.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextDocument>

namespace verrin {

ReadingPlace::ReadingPlace(LinkTextView& view) : QObject(&view), m_view(view)
{
    QScrollBar& scroll = *view.verticalScrollBar();
    // The range changes as the text is laid out, and the place with it.
    connect(&scroll, &QScrollBar::rangeChanged, this, &ReadingPlace::apply);
    connect(&scroll, &QScrollBar::valueChanged, this, [this] {
        if (!m_applying)
            release();
    });
    view.viewport()->installEventFilter(this);
}

void ReadingPlace::hold(int offset)
{
    m_offset = offset;
    apply();
}

void ReadingPlace::release()
{
    m_offset.reset();
}

bool ReadingPlace::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        applyLater();
    return QObject::eventFilter(watched, event);
}

void ReadingPlace::apply()
{
    const QTextDocument* document = m_view.document();
    // A hidden view has no size to lay its text out in; a first screen may
    // not reach the place yet.
    const int end = document ? document->characterCount() - 1 : 0;
    if (!m_offset || !m_view.isVisible() || m_view.viewport()->height() == 0 || !document || *m_offset > end)
        return;
    m_applying = true;
    if (*m_offset == end)
        scrollToEnd();
    else
        m_view.scrollToBlock(*m_offset, 0);
    m_applying = false;
}

void ReadingPlace::scrollToEnd()
{
    if (PageLayout* layout = m_view.pageLayout())
        layout->ensureLayout(m_view.document()->characterCount() - 1);
    QScrollBar& scroll = *m_view.verticalScrollBar();
    scroll.setValue(scroll.maximum());
}

void ReadingPlace::applyLater()
{
    if (!m_offset || std::exchange(m_applyQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_applyQueued = false;
        apply();
    }, Qt::QueuedConnection);
}

}  // namespace verrin
