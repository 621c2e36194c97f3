#pragma once

// The sheet in which the description (alternative text) of a picture or
// video block is written: a preview, a field of at most `limit` characters
// as the user sees them (a longer paste is cut), the count, and "Cancel" and
// "Done". Only "Done" hands the text on, also when it is unchanged.

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace verrin {

class AltTextSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int limit = 500;

    AltTextSheet(const QString& initialText, const QImage& preview, bool isVideo, std::function<void(const QString&)> onDone,
                 QWidget* parent = nullptr);

    QPlainTextEdit* field() const { return m_field; }
    QLabel* counter() const { return m_counter; }
    QPushButton* doneButton() const { return m_done; }

private:
    void textChanged();

    std::function<void(const QString&)> m_onDone;
    QPlainTextEdit* m_field;
    QLabel* m_counter;
    QPushButton* m_done;
    bool m_cutting = false;
};

}  // namespace verrin
