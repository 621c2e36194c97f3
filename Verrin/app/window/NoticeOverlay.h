#pragma once

// The notices over the bottom of a page: after a publication, "Published"
// with its Undo button, while the publication belongs to the page shown;
// otherwise the model's short notice ("Your unpublished changes are
// back."), as plain text. The browser model decides when each comes and
// goes. A notice slides in from the bottom edge while fading in, and leaves
// the same way.

#include <QWidget>

class QLabel;
class QStackedLayout;
class QVariantAnimation;

namespace verrin {

class BrowserModel;
class PublishedNotice;

class NoticeOverlay : public QWidget {
    Q_OBJECT
public:
    // Over `page`, following `model`.
    NoticeOverlay(BrowserModel& model, QWidget* page);

    PublishedNotice* publishedNotice() const { return m_published; }
    QLabel* textNotice() const { return m_text; }
    // Whether a notice is shown or coming in (not while it leaves).
    bool isShowingNotice() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Chooses the notice from the model.
    void choose();
    // Moves towards shown (1) or gone (0).
    void animateTo(double end);
    void place();
    // The width that shows the plain notice's text on one line, padding
    // included (a wrapping label asks for less); 0 for the published notice.
    int oneLineWidth() const;

    BrowserModel& m_model;
    QStackedLayout* m_views;
    PublishedNotice* m_published;
    QLabel* m_text;
    QVariantAnimation* m_animation;
    // 0 while gone, 1 while shown.
    double m_progress = 0;
    bool m_shown = false;
};

}  // namespace verrin
