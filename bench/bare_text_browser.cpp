// The anchor of bench/first_page: a bare QTextBrowser showing a Markdown
// file in a window of the browser's default size. When it first paints the
// page it writes "page drawn" to standard error, as the browser's launch
// trace does, and waits to be ended.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTextBrowser>

#include <cstdio>

namespace {

// Writes the line on the viewport's first paint with the page in it.
class FirstPaint final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_written) {
            m_written = true;
            watched->removeEventFilter(this);
            std::fputs("page drawn\n", stderr);
            std::fflush(stderr);
        }
        return false;
    }

private:
    bool m_written = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: bare_text_browser PAGE.md\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QTextBrowser browser;
    browser.resize(1100, 820);
    browser.setMarkdown(QString::fromUtf8(file.readAll()));
    FirstPaint firstPaint;
    browser.viewport()->installEventFilter(&firstPaint);
    browser.show();
    return QApplication::exec();
}
