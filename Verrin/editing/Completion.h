#pragma once

// A result that several coroutines wait for: the first caller starts the
// work, later ones await the same completion (one discovery, one refresh per
// origin at a time).

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace verrin {

class Completion : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    void finish()
    {
        m_done = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();

private:
    bool m_done = false;
};

template<typename T>
struct SharedResult {
    Completion completion;
    std::optional<T> value;

    void finish(T result)
    {
        value = std::move(result);
        completion.finish();
    }
};

// The value of `shared` once it is there, copied for each caller. (QCoro
// moves from an lvalue handed to co_return, so only copies are returned.)
template<typename T>
QCoro::Task<T> awaitShared(std::shared_ptr<SharedResult<T>> shared)
{
    if (!shared->completion.isDone())
        co_await qCoro(&shared->completion, &Completion::done);
    T value = *shared->value;
    co_return value;
}

}  // namespace verrin
