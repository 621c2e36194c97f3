#pragma once

// The address bar at the top of every browser tab: a lock for pages that came
// over HTTPS, the address field, the page's own buttons (the follow
// button), and a stop or reload button, with a thin progress line along its
// bottom while a page loads. The bar is a capsule, 240 to 620 points wide
// (440 when it has its way), its border green while the page may be edited.
// While the field is not being edited a
// transparent layer lies over it: a click puts the focus into the field, a
// drag takes the page's address out, as it does from the lock.
//
// The bar knows no browser model: the tab tells it the page and the load
// state and listens to its signals.

#include "base/URL.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;
class QLabel;
class QVariantAnimation;

namespace verrin {

class ProgressLine;
class PageDragArea;

class AddressBar : public QWidget {
    Q_OBJECT
public:
    explicit AddressBar(QWidget* parent = nullptr);

    // The page shown, its title (for dragging it out) and the field's text for it.
    void setPage(const URL& address, const QString& title);
    void setText(const QString& text);
    QString text() const;
    void setLoading(bool loading);
    // A new document is shown, also without a load (a live update).
    void documentShown();
    // Puts the focus into the field and selects its text.
    void focusField();
    // Places a button of the page's (the follow button) before the reload
    // button; it waits while a page loads or an address is typed.
    void addAccessory(QWidget* widget);
    // How far the page is pulled down to reload it (0 to 1): the reload
    // arrow turns with it.
    void setPullProgress(double progress);
    double pullProgress() const { return m_pullProgress; }
    // Whether the user may edit the page: the capsule's border turns green.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    QSize sizeHint() const override;

    bool isLoading() const { return m_loading; }
    bool showsLock() const;
    bool showsDragLayer() const;
    // The fraction drawn by the progress line; none while no line is shown.
    std::optional<double> progress() const;
    QLineEdit* field() const { return m_field; }
    QToolButton* stopOrReloadButton() const { return m_button; }
    // Over the field and over the lock; the page's address is dragged out from them.
    PageDragArea* dragArea() const { return m_dragArea; }
    PageDragArea* lockDragArea() const { return m_lockDragArea; }
    // Holds the page's buttons added with addAccessory().
    QWidget* accessories() const { return m_accessories; }

Q_SIGNALS:
    // Return in the field, with its text.
    void submitted(const QString& text);
    // The field's text changed, after cleaning.
    void textChanged(const QString& text);
    void stopRequested();
    void reloadRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cleanText(const QString& text);
    void refresh();
    void startProgress();
    void finishProgress();

    URL m_address;
    QString m_title;
    bool m_loading = false;
    double m_pullProgress = 0;
    bool m_editable = false;
    QLabel* m_lock;
    QLineEdit* m_field;
    QToolButton* m_button;
    QWidget* m_accessories;
    PageDragArea* m_dragArea;
    PageDragArea* m_lockDragArea;
    ProgressLine* m_progressLine;
    QVariantAnimation* m_progressAnimation;
};

}  // namespace verrin
