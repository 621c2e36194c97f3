/*
 * Reads the page from the program's Qt resources once, on first use, and shares those bytes with
 * later callers.
 */
#include "streaming/ViewerPage.h"

#include <QFile>

namespace verrin {

QByteArray viewerPage()
{
    static const QByteArray page = [] {
        QFile file(u":/streaming/viewer.html"_qs);
        const bool opened = file.open(QIODevice::ReadOnly);
        Q_ASSERT(opened);
        return opened ? file.readAll() : QByteArray();
    }();
    return page;
}

}  // namespace verrin
