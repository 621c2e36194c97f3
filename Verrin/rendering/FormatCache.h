#pragma once

// Character formats made once per rendering and shared by every run that
// needs the same one: QTextCharFormat::setFont writes more than a dozen
// properties one at a time, and a page's thousands of runs use only a
// handful of fonts and styles. One instance belongs to one rendering and its
// thread.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTextCharFormat>

#include <functional>

namespace verrin {

class FormatCache {
public:
    // What decides the format of an inline run.
    struct RunKey {
        QFont font;
        QColor light;  // the run colour's light and dark parts
        QColor dark;
        int style = 0;  // the style's flags, one bit each
        friend bool operator==(const RunKey&, const RunKey&) = default;
    };

    // A format with `font` set in full; copies share its data until changed.
    QTextCharFormat fontFormat(const QFont& font);
    // fontFormat(font) in `color`, made once: a format changed after it is
    // copied takes memory of its own, a lot for a page's thousands of rows,
    // items or code tokens until the document takes them in.
    QTextCharFormat coloredFormat(const QFont& font, const QColor& color);
    // The format of runs with `key`, made by `make` the first time.
    QTextCharFormat runFormat(const RunKey& key, const std::function<QTextCharFormat()>& make);
    // `base` carrying an attachment object of `type`, with a number of its
    // own within the rendering: Qt hashes a format's custom values by their
    // type name alone, so formats that differ only in their attachment would
    // all be compared with one another as the document takes them in.
    QTextCharFormat attachmentFormat(const QTextCharFormat& base, int type, const QVariant& attachment);

    struct ColoredKey {
        QFont font;
        QColor color;
        friend bool operator==(const ColoredKey&, const ColoredKey&) = default;
    };

private:
    QHash<QFont, QTextCharFormat> m_fonts;
    QHash<ColoredKey, QTextCharFormat> m_colored;
    QHash<RunKey, QTextCharFormat> m_runs;
    int m_attachments = 0;
};

size_t qHash(const FormatCache::RunKey& key, size_t seed = 0) noexcept;
size_t qHash(const FormatCache::ColoredKey& key, size_t seed = 0) noexcept;

}  // namespace verrin
