#pragma once

// Publishes a page: writes its Markdown back to its web address with an HTTP
// PUT, guarded so that a page someone else changed meanwhile is not
// overwritten ("If-Match" with the page's ETag, "If-Unmodified-Since" when it
// had only a "Last-Modified") and so that a new page is created only where
// none exists ("If-None-Match: *").
//
// A PUT never follows a redirect: the text and the token go to the address
// given and nowhere else, and a redirect answer is a failure of its own. Every
// write of a publication goes to the origin of the edited page and carries
// the token of that origin only.
//
// Local files never come here: they are saved in place (LocalPages.h), with
// the same conflict error.

#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/pages/LoadedPage.h"
#include "base/URL.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace verrin {

class PageCache;
class PageSession;

class PageWriter {
public:
    // A text larger than the largest page the program reads could be
    // published but never read back; it is refused before anything is sent.
    static constexpr qint64 maxTextBytes = PageLoader::maxPageBody;
    // Answers to a PUT are small; a larger one is a server making us hold its data.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;
    // The error text quotes this many bytes of the answer's body.
    static constexpr qsizetype quotedBodyBytes = 200;

    class WriteError : public std::exception {
    public:
        enum class Kind {
            // The server answered with a status that is neither success nor a redirect.
            status,
            // The server answered with a redirect: nothing was written.
            redirected,
            // A write of a publication aimed at another origin than the page's.
            otherOrigin,
            // The text is larger than maxTextBytes.
            tooLarge,
        };

        // `etag` is the answer's "ETag" (the page's present one for a 412).
        static WriteError status(int status, QString body, std::optional<QString> etag = std::nullopt);
        static WriteError redirected(int status, std::optional<QString> location);
        static WriteError otherOrigin(URL target);
        static WriteError tooLarge(qint64 bytes);

        Kind kind() const { return m_kind; }
        // The answer's status (for `status` and `redirected`).
        int statusCode() const { return m_status; }
        // The start of the answer's body (for `status`).
        const QString& body() const { return m_body; }
        const std::optional<QString>& etag() const { return m_etag; }
        // The redirect's "Location" as received (for `redirected`).
        const std::optional<QString>& location() const { return m_location; }
        // The refused address (for `otherOrigin`).
        const std::optional<URL>& target() const { return m_target; }

        QString localizedDescription() const;
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        explicit WriteError(Kind kind);
        void describe();

        Kind m_kind;
        int m_status = 0;
        QString m_body;
        std::optional<QString> m_etag;
        std::optional<QString> m_location;
        std::optional<URL> m_target;
        qint64 m_bytes = 0;
        QByteArray m_what;
    };

    // What guards a write.
    struct Condition {
        // The ETag exactly as received (quotes and weak prefix included).
        std::optional<QString> etag;
        // The "Last-Modified" as received; used only without an ETag.
        std::optional<QString> lastModified;
        // A new page: "If-None-Match: *", whatever else is known.
        bool isNew = false;

        // The guard of an existing page as it was loaded.
        static Condition of(const LoadedPage& page);
        friend bool operator==(const Condition&, const Condition&) = default;
    };

    // The access token of an origin key, refreshed first when it is about
    // to run out or when `force` is set; none when signed out there.
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>(QString originKey, bool force)>;

    // `session` sends the writes (a session without a cache, whose request
    // time-out bounds each write); `pageCache`,
    // when given, forgets what it holds for an address once it is written.
    PageWriter(PageSession& session, TokenSource tokens, PageCache* pageCache = nullptr);

    // Where a publication of `page` writes: its "Content-Location" when that
    // names the page's own origin, else the page's address.
    static URL publicationTarget(const LoadedPage& page);

    // One PUT of `text` as "text/markdown; charset=utf-8" to `address` (an
    // "http" or "https" page), with `token` when given and allowed there
    // (https, or a loopback host). Gives the answer's ETag, or none. Throws
    // WriteError for any answer other than 2xx, or RequestError when no
    // answer came. Nothing is retried.
    QCoro::Task<std::optional<QString>> put(QString text, URL address, std::optional<QString> token, Condition condition);

    // A write of a publication of the page at `page`: refused with
    // WriteError::otherOrigin unless `address` shares the page's origin key;
    // sent with the token of that origin; a 401 makes the token be
    // refreshed and the write sent once more with the new one.
    QCoro::Task<std::optional<QString>> publish(QString text, URL address, Condition condition, URL page);

private:
    PageSession& m_session;
    TokenSource m_tokens;
    PageCache* m_pageCache;
};

}  // namespace verrin
