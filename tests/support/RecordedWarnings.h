#pragma once

// Records the messages above debug level (warnings mostly) that Qt and the
// code under test write while it lives, so that a test can fail on one that
// would otherwise only be printed:
//
//     const test::RecordedWarnings warnings;
//     view.update(inputs);
//     EXPECT_EQ(warnings.texts(), QStringList());
//
// Debug messages pass through as before. One recorder at a time; messages
// from other threads are recorded too.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace verrin::test {

class RecordedWarnings {
public:
    RecordedWarnings();
    ~RecordedWarnings();
    RecordedWarnings(const RecordedWarnings&) = delete;
    RecordedWarnings& operator=(const RecordedWarnings&) = delete;

    QStringList texts() const;
    void clear();

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable QMutex m_mutex;
    QStringList m_texts;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace verrin::test
