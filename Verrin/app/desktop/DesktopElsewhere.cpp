/*
 * Finds the name of an application on a worker thread, hands addresses over, and puts a question
 * to the user in a dialog. The lookup and the question are coroutines, so the GUI thread keeps
 * running while they wait. The dialog's finished handler fills an answer shared with the waiting
 * coroutine, and the dialog's destruction then resumes it.
 */
#include "Verrin/app/desktop/DesktopElsewhere.h"

#include "Verrin/app/desktop/DefaultApplications.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <coroutine>
#include <memory>

namespace verrin {

namespace {

// Suspends until `object` is destroyed; resumes from the event loop, not
// from inside the destructor.
struct Destruction {
    QObject* object;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QObject::connect(object, &QObject::destroyed, [handle] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<std::optional<QString>> DesktopElsewhere::applicationName(URL target)
{
    QFuture<std::optional<QString>> lookup = QtConcurrent::run(&defaultApplicationName, target, ToolWait::patient);
    std::optional<QString> name = co_await lookup;
    co_return name;
}

void DesktopElsewhere::open(const URL& target)
{
    openElsewhere(target);
}

QCoro::Task<ElsewhereAnswer> DesktopElsewhere::ask(ElsewhereQuestion question)
{
    // Held by the handler and by this coroutine, so it can still be read once the box is gone.
    auto answer = std::make_shared<ElsewhereAnswer>();
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Verrin"), question.message,
                                QMessageBox::NoButton, m_window);
    box->setInformativeText(question.informativeText);
    QPushButton* openButton = box->addButton(question.openButton, QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(openButton);
    box->setCheckBox(new QCheckBox(QObject::tr("Don't ask again"), box));
    box->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, openButton, answer] {
        // Cancel with the box ticked gives open false and dontAskAgain true: the two are read
        // independently.
        answer->open = box->clickedButton() == openButton;
        answer->dontAskAgain = box->checkBox()->isChecked();
        // The box is still emitting finished here, so it is deleted from the event loop; that
        // deletion ends the wait below.
        box->deleteLater();
    });
    box->open();
    // Destroyed after an answer, or with the window: either way the
    // question is over, and a question never answered opens nothing.
    co_await Destruction{box};
    co_return *answer;
}

}  // namespace verrin
