#pragma once

// The first paint of a widget, and the page view's first screen of a page:
// the anchor the editor's opening is measured beside.

#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "markdown/MarkdownParser.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <stdexcept>

namespace verrin::bench {

inline double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Notes the first paint of a widget that `watched` picks, from when it is made.
class FirstPaint : public QObject {
public:
    // Only a hang guard: a first paint that never comes ends the run.
    static constexpr qint64 limitMs = 120'000;

    explicit FirstPaint(std::function<bool(QObject*)> watched) : m_watched(std::move(watched))
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }

    // Handles events until the first paint has been handled and the loop is
    // idle again.
    void wait()
    {
        QElapsedTimer limit;
        limit.start();
        while (!m_painted) {
            if (limit.elapsed() > limitMs)
                throw std::runtime_error("nothing was painted");
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QApplication::processEvents();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && m_watched(object))
            m_painted = true;
        return false;
    }

private:
    std::function<bool(QObject*)> m_watched;
    bool m_painted = false;
};

// Shows `widget` at the benchmarks' window size and waits until `watched` has painted once.
inline void showUntilPainted(QWidget& widget, const QWidget& watched)
{
    FirstPaint painted([&watched](QObject* object) { return object == &watched; });
    widget.resize(1200, 800);
    widget.show();
    painted.wait();
}

// The page view's first screen of `page`: parsed as a page is, shown and painted.
inline double pageViewMilliseconds(const QString& page)
{
    QElapsedTimer timer;
    timer.start();
    MarkdownView view;
    MarkdownView::Inputs inputs;
    inputs.document = MarkdownParser::parse(page, MarkdownParser::Macros::expand);
    inputs.baseURL = URL::parse(u"https://example.com/page.md");
    view.update(inputs);
    showUntilPainted(view, *view.textView().viewport());
    return milliseconds(timer);
}

// An opening's counters: `openMs` beside the page view's first screen of the same page, and the ratio.
inline void countOpening(benchmark::State& state, double openMs, double viewMs)
{
    state.counters["open_ms"] = openMs;
    state.counters["view_ms"] = viewMs;
    state.counters["open_ratio"] = openMs / viewMs;
}

}  // namespace verrin::bench
