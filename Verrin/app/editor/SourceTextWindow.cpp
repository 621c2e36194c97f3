#include "Verrin/app/editor/SourceTextWindow.h"

#include "Verrin/app/editor/EditorSource.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace verrin {

SourceTextWindow* SourceTextWindow::open(const SourceRequest& request)
{
    auto* window = new SourceTextWindow(request);
    window->show();
    return window;
}

SourceTextWindow::SourceTextWindow(const SourceRequest& request) : m_request(request), m_text(new EditorSource)
{
    // A window of its own, which outlives the browser window it came from:
    // closing that one does not take the text with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(request.title.isEmpty() ? request.url.toString() : request.title);
    resize(openingSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text->setReadOnly(true);
    // Read-only, the text can still be selected and copied with the keys.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setPlainText(request.source);
    layout->addWidget(m_text);
}

void SourceTextWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // On screen is when the desktop exposes the window, which may be later
    // than being shown.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
}

bool SourceTextWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()
        && !std::exchange(m_wasShown, true)) {
        windowHandle()->removeEventFilter(this);
        Q_EMIT shown();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace verrin
