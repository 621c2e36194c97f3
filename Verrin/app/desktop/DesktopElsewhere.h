#pragma once

// The desktop side of offering a page that is not Markdown to another
// application: the desktop's application for an address, handing it over,
// and the question, asked in a dialog over the window.

#include "Verrin/loading/pages/OpenElsewhere.h"

#include <QPointer>
#include <QWidget>

namespace verrin {

class DesktopElsewhere final : public ElsewhereDesktop {
public:
    explicit DesktopElsewhere(QWidget* window) : m_window(window) {}

    // Asked on a worker thread: the desktop answers through helper programs.
    QCoro::Task<std::optional<QString>> applicationName(URL target) override;
    void open(const URL& target) override;
    // Answers "not opened" when the window goes while the question is up.
    QCoro::Task<ElsewhereAnswer> ask(ElsewhereQuestion question) override;

private:
    QPointer<QWidget> m_window;
};

}  // namespace verrin
