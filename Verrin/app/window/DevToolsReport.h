#pragma once

// What the developer tools panel shows for the page of one window: the
// server's answer, the request that fetched the page, counts and facts about
// the page's contents, and the answer's headers. Worked out afresh from the
// window's model whenever the panel is drawn; plain values, no widgets.

#include "Verrin/browser/BrowserModel.h"
#include "markdown/MarkdownDocument.h"
#include "base/URL.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace verrin {

struct DevToolsRow {
    QString label;
    QString value;
    friend bool operator==(const DevToolsRow&, const DevToolsRow&) = default;
};

struct DevToolsSection {
    QString title;
    // In the order they are shown; a row whose source is absent is left out.
    QList<DevToolsRow> rows;

    // The value of the row labelled `label`, if there is one.
    std::optional<QString> value(const QString& label) const;
    friend bool operator==(const DevToolsSection&, const DevToolsSection&) = default;
};

struct DevToolsReport {
    DevToolsSection response;
    DevToolsSection request;
    DevToolsSection page;
    // One row per header, ordered by the lower-cased name; no rows when the
    // answer had none.
    DevToolsSection responseHeaders;
    friend bool operator==(const DevToolsReport&, const DevToolsReport&) = default;
};

// The report for `model`'s page; none while it has no page or shows the
// home page ("No page loaded"). Reads the model's services for the stored
// sign-ins, the "history.archive" setting and the "Accept-Language" the
// page loader sends.
std::optional<DevToolsReport> devToolsReport(const BrowserModel& model, const QLocale& locale = QLocale());

// What one walk of a document counts. Links are on this site when their
// destination, resolved against the page, has the page's origin key.
struct DocumentCounts {
    int headings = 0;
    int tables = 0;
    int linksHere = 0;
    int linksElsewhere = 0;
    int images = 0;
    friend bool operator==(const DocumentCounts&, const DocumentCounts&) = default;
};
DocumentCounts documentCounts(const MarkdownDocument& document, const URL& page);

// The words of the document's plain text, split at any white space.
int wordCount(const MarkdownDocument& document);

// "200 OK", else the code and its reason phrase with every word capitalised.
QString statusText(int status);

// What the page's editing access means, in words.
QString editingText(const BrowserModel::EditAccess& access);

}  // namespace verrin
