#include "Verrin/app/window/NoticeOverlay.h"

#include <QEvent>

namespace verrin {
namespace {

// Space between the notice and the bottom of the page.
constexpr int bottomMargin = 24;

}  // namespace

NoticeOverlay::NoticeOverlay(QWidget* page)
    : QLabel(page)
{
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(u"QLabel { background: rgba(40, 40, 40, 220); color: white; border-radius: 10px; padding: 8px 16px; }"_qs);
    page->installEventFilter(this);
    hide();
}

void NoticeOverlay::setNotice(const std::optional<QString>& notice)
{
    if (!notice || notice->isEmpty()) {
        hide();
        return;
    }
    setText(*notice);
    place();
    show();
    raise();
}

bool NoticeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void NoticeOverlay::place()
{
    const QWidget* page = parentWidget();
    const int width = std::min(page->width() - 2 * bottomMargin, std::max(200, sizeHint().width()));
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((page->width() - width) / 2, page->height() - bottomMargin - height, width, height);
}

}  // namespace verrin
