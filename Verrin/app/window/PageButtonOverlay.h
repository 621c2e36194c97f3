#pragma once

// The large button at the bottom of a page that needs one: "Sign In to
// View" on a private page (401) of a site that offers sign-in, "Create This
// Page" on a missing page (404) the user may write. It follows its tab's
// model and asks the model for the sign-in or the new page.

#include "Verrin/app/toolbar/ToolbarItems.h"

#include <QPushButton>

namespace verrin {

class BrowserModel;

class PageButtonOverlay : public QPushButton {
    Q_OBJECT
public:
    // Lies over `page`, at its bottom.
    PageButtonOverlay(BrowserModel& model, QWidget* page);

    PageButton shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void press();

    BrowserModel& m_model;
    PageButton m_shown = PageButton::none;
};

}  // namespace verrin
