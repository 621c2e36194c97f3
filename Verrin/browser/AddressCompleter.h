#pragma once

// The address field's completion list as the browser model reads it: the
// suggestions on show and the selected one. The completion service of the
// history subsystem fills it; until then it stays empty.

#include "base/URL.h"

#include <QList>
#include <QString>

#include <optional>

namespace verrin {

class AddressCompleter {
public:
    struct Suggestion {
        URL url;
        QString title;
        // The field text the suggestion was found for; none for suggestions
        // that stand whatever was typed.
        std::optional<QString> words;
        friend bool operator==(const Suggestion&, const Suggestion&) = default;
    };

    const QList<Suggestion>& results() const { return m_results; }
    std::optional<int> selectedIndex() const { return m_selectedIndex; }
    // The selected suggestion, if the selection names one.
    std::optional<Suggestion> selected() const;

    void setResults(QList<Suggestion> results, std::optional<int> selectedIndex = std::nullopt);
    // Forgets the suggestions and the selection.
    void clear();

private:
    QList<Suggestion> m_results;
    std::optional<int> m_selectedIndex;
};

}  // namespace verrin
