/*
 * Keeps the last answer of one ReduceMotionReader and passes on only real changes.
 */
#include "base/motion/DesktopMotion.h"

#include "base/motion/ReduceMotionReader.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>

namespace verrin {

DesktopMotion& DesktopMotion::shared()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // Never deleted, so its destructor can't run after the application object is gone.
    static DesktopMotion* motion = new DesktopMotion;
    return *motion;
}

DesktopMotion::DesktopMotion()
{
    m_reader = new ReduceMotionReader(QDBusConnection::sessionBus(),
        QStandardPaths::findExecutable(QStringLiteral("gsettings")), this);
    connect(m_reader, &ReduceMotionReader::answered, this, &DesktopMotion::heard);
    m_reader->start();
}

void DesktopMotion::setReduced(bool reduced)
{
    // The QPointer turns null on deletion, so a second call deletes nothing.
    delete m_reader;
    heard(reduced);
}

void DesktopMotion::heard(bool reduced)
{
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    Q_EMIT changed();
}

}  // namespace verrin
