#pragma once

// What the rich editor component and an editing session exchange: the page
// split by RichSource, the body as the component edits it (`text`) and the
// whole page last exchanged (`page`). A change of the session's text equal
// to `page` came from the component and leaves it alone; any other text
// makes a new RichSession, which starts the component afresh.

#include "Verrin/rendering/RichSource.h"

namespace verrin {

class RichSession {
public:
    explicit RichSession(const QString& page) : m_source(page), m_text(m_source.body), m_page(page) {}

    const RichSource& source() const { return m_source; }
    const QString& text() const { return m_text; }
    const QString& page() const { return m_page; }

    // The component wrote `body`: the page is the head, the body and the
    // tail joined again; gives the page, for the session's text.
    const QString& write(const QString& body)
    {
        m_text = body;
        m_page = m_source.joined(body);
        return m_page;
    }
    // Whether the session's text `text` is what the component last wrote.
    bool wrote(const QString& text) const { return text == m_page; }

private:
    RichSource m_source;
    QString m_text;
    QString m_page;
};

}  // namespace verrin
