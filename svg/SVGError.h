#pragma once

// Why the bytes of an SVG document gave no picture. Only reading the XML
// fails; every later stage of loading degrades quietly.

#include <QByteArray>
#include <QString>

#include <exception>

namespace verrin::svg {

class SVGError : public std::exception {
public:
    enum class Kind {
        // A feature the reader does not support, named by `feature()`.
        unsupported,
        // Well-formed XML whose root element is not "svg".
        notSVG,
        // The XML parser refused the document.
        malformed,
        // The document is larger than the reader accepts.
        tooLarge,
        // The document needs more entity text, elements or nesting than allowed.
        limit,
    };

    static SVGError unsupported(QString feature);
    static SVGError notSVG() { return SVGError(Kind::notSVG); }
    static SVGError malformed() { return SVGError(Kind::malformed); }
    static SVGError tooLarge() { return SVGError(Kind::tooLarge); }
    static SVGError limit() { return SVGError(Kind::limit); }

    Kind kind() const { return m_kind; }
    // For `unsupported`.
    const QString& feature() const { return m_feature; }

    bool operator==(const SVGError& other) const { return m_kind == other.m_kind && m_feature == other.m_feature; }

    QString localizedDescription() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    explicit SVGError(Kind kind, QString feature = {});

    Kind m_kind;
    QString m_feature;
    QByteArray m_what;
};

}  // namespace verrin::svg
