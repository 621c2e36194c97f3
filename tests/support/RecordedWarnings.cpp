/*
 * Diverts Qt's process-wide message handler to the living recorder. The handler is a static
 * function, so it finds its object through an atomic pointer, and a mutex guards the texts against
 * other threads.
 */
#include "tests/support/RecordedWarnings.h"

#include <QMutexLocker>

#include <atomic>
#include <cassert>

namespace verrin::test {

namespace {

std::atomic<RecordedWarnings*> recorder{nullptr};

}  // namespace

RecordedWarnings::RecordedWarnings()
{
    // Set before the handler is installed, so that the first message already finds its recorder;
    // the destructor undoes both in reverse.
    [[maybe_unused]] RecordedWarnings* before = recorder.exchange(this);
    assert(!before);
    m_previous = qInstallMessageHandler(record);
}

RecordedWarnings::~RecordedWarnings()
{
    qInstallMessageHandler(m_previous);
    recorder = nullptr;
}

QStringList RecordedWarnings::texts() const
{
    const QMutexLocker lock(&m_mutex);
    return m_texts;
}

void RecordedWarnings::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_texts.clear();
}

void RecordedWarnings::record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    RecordedWarnings* self = recorder;
    if (type == QtDebugMsg || !self) {
        if (self && self->m_previous)
            self->m_previous(type, context, text);
        return;
    }
    const QMutexLocker lock(&self->m_mutex);
    self->m_texts.append(text);
}

}  // namespace verrin::test
