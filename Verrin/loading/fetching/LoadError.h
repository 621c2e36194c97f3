#pragma once

// Why an address gave no page: the server's answer could not be shown.

#include "base/URL.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace verrin {

class LoadError : public std::exception {
public:
    enum class Kind {
        // A non-Markdown or HTML answer with a status of 400 or more.
        http,
        // An answer that is neither Markdown nor anything made into a page.
        notMarkdown,
        // An address that is not "http" or "https", or an answer not over HTTP.
        unsupportedScheme,
    };

    static LoadError http(int status, URL address);
    static LoadError notMarkdown(QString contentType, URL address);
    static LoadError unsupportedScheme(URL address);

    Kind kind() const { return m_kind; }
    // For `http`.
    int status() const { return m_status; }
    // For `notMarkdown`.
    const QString& contentType() const { return m_contentType; }
    // The answer's address, or the refused address.
    const URL& address() const { return m_address; }

    // The message every place that shows this failure shows.
    QString localizedDescription() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    LoadError(Kind kind, int status, QString contentType, URL address);

    Kind m_kind;
    int m_status = 0;
    QString m_contentType;
    URL m_address;
    QByteArray m_what;
};

// The usual English reason phrase of an HTTP status code, translated; for a
// code without one, the phrase of its class ("Client Error").
QString httpReasonPhrase(int status);

}  // namespace verrin
