#pragma once

// The program's own address value: an RFC 3986 URI reference taken apart into
// its components. Every component is kept in its encoded form, so that
// toString() puts the reference together again without escaping anything.
//
// Parsing is lenient the way typed and linked text needs it: characters that a
// component may not hold are percent-encoded (as UTF-8) rather than refused,
// and a host outside ASCII is converted to its IDNA form ("xn--" labels, UTS 46
// through ICU). Parsing never throws and refuses only text that cannot be read
// as a reference at all (an unreadable port, a bracketed host without its
// closing bracket, a colon in a first path segment that is not a scheme).
//
// QUrl repairs input by its own rules and is used only where an address is
// handed to Qt's network classes: see toQUrl() and urlFromQUrl().

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace verrin {

struct URL {
    std::optional<QString> scheme;    // as written, without the ":"
    std::optional<QString> user;      // percent-encoded
    std::optional<QString> password;  // percent-encoded, without the ":"
    // Present exactly when the reference has an authority ("//..."). ASCII:
    // IDNA labels in "xn--" form, other characters percent-encoded, an IP
    // literal with its brackets, letter case as written.
    std::optional<QString> host;
    std::optional<QString> port;      // one or more decimal digits, as written
    QString path;                     // percent-encoded
    std::optional<QString> query;     // percent-encoded, without the "?"
    std::optional<QString> fragment;  // percent-encoded, without the "#"

    // The reference in `text`, or none when it cannot be read as one.
    static std::optional<URL> parse(QStringView text);

    // This reference resolved against `base` (RFC 3986, section 5.2).
    URL resolved(const URL& base) const;

    // The same address without its fragment.
    URL withoutFragment() const;

    // Whether the scheme is `name` (written in lower case), compared without
    // regard to case as schemes are: "FILE:" names a file as "file:" does.
    bool hasScheme(QStringView name) const;

    // The reference as text (RFC 3986, section 5.3).
    QString toString() const;

    friend bool operator==(const URL&, const URL&) = default;
};

// Equal addresses have equal texts, so the text's hash serves.
size_t qHash(const URL& url, size_t seed = 0);

// Whether `text` is one ASCII letter followed by letters, digits, "+", "." and "-".
bool isSchemeSyntax(QStringView text);

// Appends the UTF-8 bytes of `scalar` to `text` as "%XX" escapes, with
// hexadecimal digits in upper case.
void appendPercentEncoded(QString& text, char32_t scalar);

// One path segment from the bytes of a name (a file name, a page's name):
// every byte but ASCII letters, digits and "-._~!'*+,;=@" percent-encoded, so
// that "/", "?", "#", "%", ":", spaces, parentheses and "&" stay part of the
// name wherever the segment goes (a relative reference, a Markdown link).
QString percentEncodedSegment(QByteArrayView bytes);

// The address as Qt's network classes take it; the text is already fully
// encoded, so QUrl reads it in strict mode without changing it.
QUrl toQUrl(const URL& url);

// An address that Qt's network classes report (such as a redirect target).
std::optional<URL> urlFromQUrl(const QUrl& url);

}  // namespace verrin
