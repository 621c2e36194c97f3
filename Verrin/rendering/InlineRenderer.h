#pragma once

// The spans of one block as formatted text: fonts, colours, strike lines and
// links of every run, attachment characters for pictures, videos and
// formulas, and the inline-code mark.

#include "Verrin/rendering/AttributedText.h"
#include "Verrin/rendering/FormatCache.h"
#include "Verrin/rendering/FormulaCache.h"
#include "Verrin/rendering/PageBudget.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/Theme.h"
#include "markdown/MarkdownDocument.h"
#include "math/MathMacros.h"

namespace verrin {

struct InlineRenderer {
    struct Style {
        bool italic = false;
        bool bold = false;
        bool code = false;
        bool strike = false;
        std::optional<QString> link;  // the address of the link around the run, written out once
    };

    std::optional<URL> base;
    QFont font;
    ThemeColor color;
    const Theme& theme;
    double zoom = 1;
    MathMacros& macros;
    // The rendering's, shared by all its blocks.
    FormatCache& formats;
    FormulaCache& formulas;
    // Each run, formula, picture and link is charged to it; once it is
    // spent the rest comes as plain text, into `rest` when given.
    PageBudget& budget;
    QString* rest = nullptr;

    void render(const Inlines& inlines, const Style& style, AttributedText& target) const;
    // The format of text in `style`. A link's format is its style's alone:
    // its address goes with its runs (AttributedText::Run::link).
    QTextCharFormat attributes(const Style& style) const;
    // A link or picture address resolved against the page; file addresses
    // only on file pages.
    std::optional<URL> pictureURL(const QString& text) const;
    // The one image among a link's children, white space aside.
    static const Inline::Image* soleImage(const Inlines& children);

private:
    QTextCharFormat makeAttributes(const Style& style) const;
    // Appends text in `format` and in the link to `link` (none when empty),
    // charging the run it may begin; in the plain format once the budget is
    // spent.
    void append(const QString& text, const QTextCharFormat& format, const QString& link, AttributedText& target) const;
    void renderFormula(const Inline::Math& math, const Style& style, AttributedText& target) const;
    void renderLink(const Inline::Link& link, const Style& style, AttributedText& target) const;
    void appendAttachment(RemoteImageAttachment attachment, const Style& style, AttributedText& target) const;
    void appendText(const QString& text, const Style& style, AttributedText& target) const;
    RemoteImageAttachment picture(const std::optional<URL>& url, const QString& alt,
                                  const std::optional<QString>& title) const;
};

// Whether the path of `url` ends in a video extension (compared lower-cased).
bool isVideoURL(const URL& url);

}  // namespace verrin
