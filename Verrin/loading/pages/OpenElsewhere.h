#pragma once

// The offer to hand an address that did not answer with Markdown to the
// application the desktop uses for it (the web browser, a PDF or picture
// viewer, ...). The decision lives here; the question is put to the user and
// the address opened through an ElsewhereDesktop that the application
// implements (tests use a fake).
//
// Only "http" and "https" addresses and local files of a viewable kind are
// handed over. A file address that a remote page led to is always asked
// about first, even when the user has switched the question off.

#include "base/Settings.h"
#include "base/URL.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <optional>

namespace verrin {

// The setting that switches the question off when false.
inline const QString openElsewhereWarnKey = QStringLiteral("openElsewhere.warn");

// How the address that failed came to be loaded.
enum class AddressSource {
    user,        // typed, chosen from bookmarks or history, or a file the user opened
    remotePage,  // a link or redirect of a page from the network
};

struct ElsewhereQuestion {
    QString message;          // "This isn't a Markdown page"
    QString informativeText;  // what it is and where it would open
    QString openButton;       // "Open in " and the application; the other button cancels
};

struct ElsewhereAnswer {
    bool open = false;
    bool dontAskAgain = false;  // the suppression box
};

class ElsewhereDesktop {
public:
    virtual ~ElsewhereDesktop() = default;
    // The display name of the application that opens `target`, if known.
    virtual QCoro::Task<std::optional<QString>> applicationName(URL target) = 0;
    virtual void open(const URL& target) = 0;
    virtual QCoro::Task<ElsewhereAnswer> ask(ElsewhereQuestion question) = 0;
};

// Whether the offer applies to `address`.
bool canOpenElsewhere(const URL& address);

// The word that names a content type's kind in the question: "PDF" for
// "application/pdf", "SVG" for "image/svg+xml".
QString contentKindLabel(QStringView contentType);

// Offers to open `address`, which answered with `contentType`, elsewhere,
// and opens it when the setting or the user says so. `requester` (the
// browser model) is watched: once it is gone, nothing is opened. Answers
// whether the address was handed over, so that the caller returns to the
// previous page.
QCoro::Task<bool> offerElsewhere(URL address, QString contentType, AddressSource source, ElsewhereDesktop& desktop,
    Settings& settings, QPointer<QObject> requester);

}  // namespace verrin
