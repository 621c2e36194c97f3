/*
 * Notes where a paragraph ends and compares the clock with the deadline; the end is stored first,
 * so it stands even when time is up.
 */
#include "Verrin/rendering/ContinuesLayout.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QThread>

namespace verrin {

bool continuesLayout(const QTextBlock& fragment, int& endLocation, std::chrono::steady_clock::time_point deadline)
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    endLocation = fragment.position() + fragment.length();
    return std::chrono::steady_clock::now() < deadline;
}

}  // namespace verrin
