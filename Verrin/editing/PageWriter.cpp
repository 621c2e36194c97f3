/*
 * Publishes a page's text with a conditional HTTP PUT and turns refusals into errors that carry a
 * message for the user. publish is the outer step: it checks the origin, asks for a token, calls
 * put, and after a 401 tries once more with a fresh token. put makes a single request, with the
 * Condition as its precondition header, and returns the new ETag or throws. Condition::of and
 * publicationTarget take what these calls need from the loaded page.
 */
#include "Verrin/editing/PageWriter.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageCache.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "base/UnicodeText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkRequest>

namespace verrin {

namespace {

QString pageWriterText(const char* text)
{
    return QCoreApplication::translate("PageWriter", text);
}

bool isRedirect(int status)
{
    return status >= 300 && status <= 399;
}

QString megabytes(qint64 bytes)
{
    // 1572864 bytes read "1.5", with the decimal sign of the user's locale.
    return QLocale().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

}  // namespace

PageWriter::WriteError::WriteError(Kind kind) : m_kind(kind) {}

PageWriter::WriteError PageWriter::WriteError::status(int status, QString body, std::optional<QString> etag)
{
    WriteError error(Kind::status);
    error.m_status = status;
    error.m_body = std::move(body);
    error.m_etag = std::move(etag);
    // describe comes last in each factory because it builds the message from the fields: a field
    // set after it would be absent from m_what.
    error.describe();
    return error;
}

PageWriter::WriteError PageWriter::WriteError::redirected(int status, std::optional<QString> location)
{
    WriteError error(Kind::redirected);
    error.m_status = status;
    error.m_location = std::move(location);
    error.describe();
    return error;
}

PageWriter::WriteError PageWriter::WriteError::otherOrigin(URL target)
{
    WriteError error(Kind::otherOrigin);
    error.m_target = std::move(target);
    error.describe();
    return error;
}

PageWriter::WriteError PageWriter::WriteError::tooLarge(qint64 bytes)
{
    WriteError error(Kind::tooLarge);
    error.m_bytes = bytes;
    error.describe();
    return error;
}

void PageWriter::WriteError::describe()
{
    m_what = localizedDescription().toUtf8();
}

QString PageWriter::WriteError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::status:
        switch (m_status) {
        case 412:
            return pageWriterText("The page was changed by someone else (or already exists). Reload before publishing.");
        case 403:
            return pageWriterText("You are not allowed to edit this page.");
        case 401:
            return pageWriterText("Session expired: sign in again to publish.");
        default:
            // Both values go into one arg call, so a "%1" inside the server's own text is not
            // taken for a placeholder. Chained calls would replace it.
            return pageWriterText("The server refused to save (%1). %2").arg(QString::number(m_status), m_body);
        }
    case Kind::redirected:
        if (m_location)
            return pageWriterText("The page was not saved: the server sends it on to %1 (%2). Open the page there and publish "
                      "again.")
                .arg(*m_location, QString::number(m_status));
        return pageWriterText("The page was not saved: the server answered with a redirect (%1).").arg(QString::number(m_status));
    case Kind::otherOrigin:
        return pageWriterText("Publishing writes only to the page's own site; %1 is on another one and was not written.")
            .arg(m_target ? m_target->toString() : QString());
    case Kind::tooLarge:
        return pageWriterText("The page is too large to publish (%1 MB; at most %2 MB).")
            .arg(megabytes(m_bytes), megabytes(maxTextBytes));
    }
    return {};
}

PageWriter::Condition PageWriter::Condition::of(const LoadedPage& page)
{
    Condition condition;
    condition.etag = page.etag;
    for (auto field = page.responseHeaders.cbegin(); field != page.responseHeaders.cend(); ++field) {
        // Header names differ in case between servers, so an exact lookup could miss the field.
        if (field.key().compare(u"Last-Modified", Qt::CaseInsensitive) == 0)
            condition.lastModified = field.value();
    }
    return condition;
}

PageWriter::PageWriter(PageSession& session, TokenSource tokens, PageCache* pageCache)
    : m_session(session), m_tokens(std::move(tokens)), m_pageCache(pageCache)
{
}

URL PageWriter::publicationTarget(const LoadedPage& page)
{
    // A Content-Location on another origin is ignored, so a server's answer cannot turn the write
    // towards a different site.
    if (page.contentLocation && originKey(*page.contentLocation) == originKey(page.url))
        return page.contentLocation->withoutFragment();
    return page.url.withoutFragment();
}

QCoro::Task<std::optional<QString>> PageWriter::put(
    QString text, URL address, std::optional<QString> token, Condition condition)
{
    if (!address.hasScheme(u"http") && !address.hasScheme(u"https"))
        throw LoadError::unsupportedScheme(address);
    QByteArray body = text.toUtf8();
    // The limit applies to the encoded bytes, which can be up to three times the number of UTF-16
    // units, and is checked before anything is sent.
    if (body.size() > maxTextBytes)
        throw WriteError::tooLarge(body.size());

    QNetworkRequest request(toQUrl(address));
    request.setRawHeader("Content-Type", "text/markdown; charset=utf-8");
    // Tested here as well as in publish, so a direct call with a token for an address that may not
    // carry it sends the request without it.
    if (token && PageLoader::mayCarryToken(address))
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // At most one precondition is sent, the strongest known. "*" lets the write succeed only where
    // nothing exists yet; with none of the three the PUT is unconditional.
    if (condition.isNew)
        request.setRawHeader("If-None-Match", "*");
    else if (condition.etag)
        request.setRawHeader("If-Match", condition.etag->toLatin1());
    else if (condition.lastModified)
        request.setRawHeader("If-Unmodified-Since", condition.lastModified->toLatin1());

    const PageSession::BodyLimit limit = [](const QByteArray&) { return maxAnswerBytes; };
    const HTTPAnswer answer = co_await m_session.put(std::move(request), std::move(body), limit, {});
    const HTTPResponse& response = answer.response;
    // Read before the branches because both outcomes use it: a success returns it, and a refusal
    // passes it on in the error.
    std::optional<QString> etag = response.headerText("ETag");
    if (response.status >= 200 && response.status <= 299) {
        // What a cache held for the address is no longer the page.
        if (m_pageCache)
            m_pageCache->remove(toQUrl(address));
        co_return etag;
    }
    if (isRedirect(response.status))
        throw WriteError::redirected(response.status, response.headerText("Location"));
    // The length is bounded by the body's own size, since asking first() for more bytes than there
    // are is undefined.
    const QByteArray start = answer.body.first(std::min(answer.body.size(), quotedBodyBytes));
    throw WriteError::status(response.status, decodeUTF8(std::string_view(start.constData(), size_t(start.size()))),
        std::move(etag));
}

QCoro::Task<std::optional<QString>> PageWriter::publish(QString text, URL address, Condition condition, URL page)
{
    // Checked before the token is requested, so a write to another site does not even ask for one.
    if (originKey(address) != originKey(page))
        throw WriteError::otherOrigin(address);
    const QString origin = originKey(address);
    const bool mayCarryToken = PageLoader::mayCarryToken(address);
    std::optional<QString> token;
    if (mayCarryToken)
        token = co_await m_tokens(origin, false);
    // co_await is not allowed inside a catch block, so the 401 is stored here and the second try
    // happens after the handler has ended.
    std::exception_ptr refused;
    try {
        // The text, address and condition are passed as copies because the second try may still
        // need them; only that last call moves them.
        co_return co_await put(text, address, token, condition);
    } catch (const WriteError& error) {
        // Only a 401 where a token may be sent leads to a retry, even if the first try had no
        // token. A conflict or any other refusal goes straight to the caller.
        if (error.kind() != WriteError::Kind::status || error.statusCode() != 401 || !mayCarryToken)
            throw;
        refused = std::current_exception();
    }
    // The server no longer takes the token: one more try with a fresh one.
    const std::optional<QString> fresh = co_await m_tokens(origin, true);
    // Without a fresh token the caller gets the first 401 unchanged. Errors of the second try are
    // not caught, so there are at most two requests.
    if (!fresh)
        std::rethrow_exception(refused);
    co_return co_await put(std::move(text), std::move(address), fresh, std::move(condition));
}

}  // namespace verrin
