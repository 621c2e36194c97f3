#pragma once

// The one source of fonts and colours of the rich editor: from the host's
// appearance, or else the system's fonts and the palette's colours, asked
// anew each time (so a host closure that answers differently, or a palette
// that turns dark, is followed at the next styling).

#include "QuilletEditor/MarkdownEditorConfiguration.h"
#include "QuilletEditor/MarkdownEditorTypes.h"

#include <QColor>
#include <QFont>

#include <optional>

namespace verrin {

class EditorTheme {
public:
    struct Traits {
        bool italic = false;
        bool bold = false;
    };

    EditorTheme(double baseSize, QColor tint, std::optional<MarkdownEditorTypes::Appearance> appearance);
    // The editor's theme: base size 17; tint the appearance's, else the
    // configuration's tintColor, else the system's accent.
    static EditorTheme forConfiguration(const MarkdownEditorConfiguration& configuration);

    double baseSize() const { return m_baseSize; }
    const QColor& tint() const { return m_tint; }
    const std::optional<MarkdownEditorTypes::Appearance>& appearance() const { return m_appearance; }

    QFont bodyFont() const;
    // Code blocks, inline code, raw blocks and the source view.
    QFont codeFont() const;
    // Any level is taken: 1 to 5 are larger, every other level has the base size.
    QFont headingFont(int level) const;

    QColor textColor() const;
    QColor secondaryColor() const;
    QColor codeBackgroundColor() const;
    QColor ruleColor() const;
    std::optional<QColor> headingColor(int level) const;

    // The font with italic and bold added as wanted (those it has kept),
    // else a system face of its size with them, else the font itself.
    static QFont addingTraits(const QFont& font, Traits wanted);

    // The system's roles, from the application's palette.
    static QFont systemFont(double pointSize);
    static QFont monospacedSystemFont(double pointSize);
    static QColor systemLabelColor();
    static QColor systemSecondaryLabelColor();
    static QColor systemTertiaryLabelColor();
    static QColor systemSecondaryFillColor();
    static QColor systemAccentColor();

private:
    std::optional<QFont> namedFont(double pointSize) const;

    double m_baseSize = 17;
    QColor m_tint;
    std::optional<MarkdownEditorTypes::Appearance> m_appearance;
};

}  // namespace verrin
