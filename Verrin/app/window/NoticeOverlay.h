#pragma once

// A short notice over the bottom of a page ("Your unpublished changes are
// back."), which the browser model sets and clears.

#include <QLabel>

#include <optional>

namespace verrin {

class NoticeOverlay : public QLabel {
    Q_OBJECT
public:
    explicit NoticeOverlay(QWidget* page);

    // Shows `notice`, or nothing.
    void setNotice(const std::optional<QString>& notice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

}  // namespace verrin
