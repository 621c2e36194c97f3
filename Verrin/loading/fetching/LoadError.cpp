/*
 * Builds the errors of failed loads and their messages. The three factory functions hand the
 * private constructor the details their kind uses, and localizedDescription() turns kind and
 * details into a sentence. For HTTP errors the sentence includes a reason phrase, looked up first
 * by exact status and then by class. The phrases are stored in English and translated when a
 * message is made.
 */
#include "Verrin/loading/fetching/LoadError.h"

#include <QCoreApplication>

#include <utility>

namespace verrin {

namespace {

// "LoadError" is the context that the phrases below are marked with; their translations are found
// only while the two agree. Text without a translation comes back as it is.
QString loadErrorText(const char* text)
{
    return QCoreApplication::translate("LoadError", text);
}

// QT_TRANSLATE_NOOP only marks a literal for the translation tools and yields it unchanged, so the
// returned pointer stays valid but the text still has to go through loadErrorText(). A code not
// listed gives nullptr.
const char* knownReasonPhrase(int status)
{
    switch (status) {
    case 100: return QT_TRANSLATE_NOOP("LoadError", "Continue");
    case 101: return QT_TRANSLATE_NOOP("LoadError", "Switching Protocols");
    case 200: return QT_TRANSLATE_NOOP("LoadError", "OK");
    case 201: return QT_TRANSLATE_NOOP("LoadError", "Created");
    case 202: return QT_TRANSLATE_NOOP("LoadError", "Accepted");
    case 203: return QT_TRANSLATE_NOOP("LoadError", "Non-Authoritative Information");
    case 204: return QT_TRANSLATE_NOOP("LoadError", "No Content");
    case 205: return QT_TRANSLATE_NOOP("LoadError", "Reset Content");
    case 206: return QT_TRANSLATE_NOOP("LoadError", "Partial Content");
    case 300: return QT_TRANSLATE_NOOP("LoadError", "Multiple Choices");
    case 301: return QT_TRANSLATE_NOOP("LoadError", "Moved Permanently");
    case 302: return QT_TRANSLATE_NOOP("LoadError", "Found");
    case 303: return QT_TRANSLATE_NOOP("LoadError", "See Other");
    case 304: return QT_TRANSLATE_NOOP("LoadError", "Not Modified");
    case 307: return QT_TRANSLATE_NOOP("LoadError", "Temporary Redirect");
    case 308: return QT_TRANSLATE_NOOP("LoadError", "Permanent Redirect");
    case 400: return QT_TRANSLATE_NOOP("LoadError", "Bad Request");
    case 401: return QT_TRANSLATE_NOOP("LoadError", "Unauthorized");
    case 402: return QT_TRANSLATE_NOOP("LoadError", "Payment Required");
    case 403: return QT_TRANSLATE_NOOP("LoadError", "Forbidden");
    case 404: return QT_TRANSLATE_NOOP("LoadError", "Not Found");
    case 405: return QT_TRANSLATE_NOOP("LoadError", "Method Not Allowed");
    case 406: return QT_TRANSLATE_NOOP("LoadError", "Not Acceptable");
    case 407: return QT_TRANSLATE_NOOP("LoadError", "Proxy Authentication Required");
    case 408: return QT_TRANSLATE_NOOP("LoadError", "Request Timeout");
    case 409: return QT_TRANSLATE_NOOP("LoadError", "Conflict");
    case 410: return QT_TRANSLATE_NOOP("LoadError", "Gone");
    case 411: return QT_TRANSLATE_NOOP("LoadError", "Length Required");
    case 412: return QT_TRANSLATE_NOOP("LoadError", "Precondition Failed");
    case 413: return QT_TRANSLATE_NOOP("LoadError", "Content Too Large");
    case 414: return QT_TRANSLATE_NOOP("LoadError", "URI Too Long");
    case 415: return QT_TRANSLATE_NOOP("LoadError", "Unsupported Media Type");
    case 416: return QT_TRANSLATE_NOOP("LoadError", "Range Not Satisfiable");
    case 417: return QT_TRANSLATE_NOOP("LoadError", "Expectation Failed");
    case 421: return QT_TRANSLATE_NOOP("LoadError", "Misdirected Request");
    case 422: return QT_TRANSLATE_NOOP("LoadError", "Unprocessable Content");
    case 426: return QT_TRANSLATE_NOOP("LoadError", "Upgrade Required");
    case 428: return QT_TRANSLATE_NOOP("LoadError", "Precondition Required");
    case 429: return QT_TRANSLATE_NOOP("LoadError", "Too Many Requests");
    case 431: return QT_TRANSLATE_NOOP("LoadError", "Request Header Fields Too Large");
    case 451: return QT_TRANSLATE_NOOP("LoadError", "Unavailable For Legal Reasons");
    case 500: return QT_TRANSLATE_NOOP("LoadError", "Internal Server Error");
    case 501: return QT_TRANSLATE_NOOP("LoadError", "Not Implemented");
    case 502: return QT_TRANSLATE_NOOP("LoadError", "Bad Gateway");
    case 503: return QT_TRANSLATE_NOOP("LoadError", "Service Unavailable");
    case 504: return QT_TRANSLATE_NOOP("LoadError", "Gateway Timeout");
    case 505: return QT_TRANSLATE_NOOP("LoadError", "HTTP Version Not Supported");
    case 511: return QT_TRANSLATE_NOOP("LoadError", "Network Authentication Required");
    default: return nullptr;
    }
}

const char* classReasonPhrase(int status)
{
    // Integer division picks the class: 418 / 100 is 4, "Client Error". A status such as 0 or 600
    // takes the default, so the result is never nullptr.
    switch (status / 100) {
    case 1: return QT_TRANSLATE_NOOP("LoadError", "Informational");
    case 2: return QT_TRANSLATE_NOOP("LoadError", "Success");
    case 3: return QT_TRANSLATE_NOOP("LoadError", "Redirection");
    case 4: return QT_TRANSLATE_NOOP("LoadError", "Client Error");
    case 5: return QT_TRANSLATE_NOOP("LoadError", "Server Error");
    default: return QT_TRANSLATE_NOOP("LoadError", "Unknown Status");
    }
}

}  // namespace

QString httpReasonPhrase(int status)
{
    const char* phrase = knownReasonPhrase(status);
    return loadErrorText(phrase ? phrase : classReasonPhrase(status));
}

LoadError::LoadError(Kind kind, int status, QString contentType, URL address)
    : m_kind(kind), m_status(status), m_contentType(std::move(contentType)), m_address(std::move(address))
{
    // The description reads the other members, so it can be made only once they are set. Keeping
    // its bytes gives what() a pointer that lasts as long as the error; their language is the one
    // in force at construction.
    m_what = localizedDescription().toUtf8();
}

LoadError LoadError::http(int status, URL address)
{
    return LoadError(Kind::http, status, {}, std::move(address));
}

LoadError LoadError::notMarkdown(QString contentType, URL address)
{
    // The status is not passed on, so status() gives 0 for this kind.
    return LoadError(Kind::notMarkdown, 0, std::move(contentType), std::move(address));
}

LoadError LoadError::unsupportedScheme(URL address)
{
    return LoadError(Kind::unsupportedScheme, 0, {}, std::move(address));
}

QString LoadError::localizedDescription() const
{
    // Without a default case the compiler can warn when a new Kind has no message here.
    switch (m_kind) {
    case Kind::http:
        // One call fills both places, so nothing in the first argument can be taken for a place
        // marker. Untranslated, 404 gives "The server answered 404 (Not Found)."
        return loadErrorText("The server answered %1 (%2).").arg(QString::number(m_status), httpReasonPhrase(m_status));
    case Kind::notMarkdown:
        return loadErrorText("This resource is served as `%1` and no Markdown version was found.").arg(m_contentType);
    case Kind::unsupportedScheme:
        // An address without a scheme shows "?" in its place.
        return loadErrorText("Unsupported scheme: %1").arg(m_address.scheme.value_or(QStringLiteral("?")));
    }
    // Reaching this line is undefined behaviour, so each kind has to return from the switch.
    Q_UNREACHABLE();
}

}  // namespace verrin
