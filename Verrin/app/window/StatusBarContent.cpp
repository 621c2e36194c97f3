/*
 * Turns the browser state, the mark and the zoom into plain values for display, without touching a
 * widget or keeping anything between calls. For the status item the order of the tests is the
 * priority: a hovered link wins over a failure, and a failure over the page's timings. Fixed texts
 * share one translation context, while language names come from ICU in the locale passed in.
 */
#include "Verrin/app/window/StatusBarContent.h"

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/loading/addresses/AddressDisplay.h"
#include "markdown/MarkdownParser.h"

#include <QCoreApplication>

#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/stringoptions.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace verrin {
namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("StatusBar", source);
}

// Percent values beyond this are written as this: a stored zoom of any size
// must not overflow the conversion to a whole number.
constexpr double maxZoomPercent = 1e9;

icu::Locale icuLocale(const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    // A tag ICU cannot read falls back to the root locale, so callers get a usable locale either
    // way.
    return U_SUCCESS(status) ? result : icu::Locale::getRoot();
}

QString fromICU(const icu::UnicodeString& text)
{
    // Both libraries store UTF-16, so the units are copied unchanged. The buffer of a bogus string
    // is null, which is why the caller tests for that first.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// A failure's message, written in Markdown as the page shows it, as one line
// of its text without the marks (a content type in backticks shows bare).
QString messageLine(const QString& message)
{
    const MarkdownDocument document = MarkdownParser::parse(message, MarkdownParser::Macros::keep);
    // The blocks' line breaks and repeated spaces shrink to single spaces, which keeps the message
    // on one line.
    return blocksPlainText(document.blocks).simplified();
}

}  // namespace

QString millisecondsText(std::chrono::nanoseconds duration, const QLocale& locale)
{
    const double milliseconds = std::chrono::duration<double, std::milli>(duration).count();
    // The digits are chosen before rounding: 3.456 ms reads "3.46" and 12.4 ms reads "12" in
    // English, while 9.999 ms reads "10.00".
    return locale.toString(milliseconds, 'f', milliseconds < 10 ? 2 : 0);
}

StatusItem statusItem(const BrowserState& state, const QLocale& locale)
{
    using Kind = StatusItem::Kind;
    if (state.hoveredLink)
        return {Kind::link, displayURL(*state.hoveredLink), {}, {}};
    // Tested before the page, so a failed load is reported even when there is no page to show.
    if (state.phase.kind == BrowserState::Phase::Kind::failed)
        return {Kind::failure, messageLine(state.phase.message), {}, {}};
    if (!state.page || state.isAboutHome())
        return {};
    StatusItem item{Kind::timings, text("parsed in %1 ms").arg(millisecondsText(state.parseTime, locale)), {}, {}};
    // A missing load time means the first screen is not complete yet, so the second text says so
    // and has no help.
    if (state.loadTime) {
        item.secondText = text("loaded in %1 ms").arg(millisecondsText(*state.loadTime, locale));
        item.secondHelp = text("From the click to the first screen shown, with its images");
    } else {
        item.secondText = text("loading images…");
    }
    return item;
}

bool markCanLink(const BrowserState& state, const MarkedPage& mark)
{
    // Fragments are dropped, so two sections of one document count as the same page. With no page
    // open this test passes, and access and selection decide alone.
    const bool otherPage = !state.page || state.page->url.withoutFragment() != mark.url.withoutFragment();
    return isGranted(state.access) && state.hasWordsSelected && otherPage;
}

MarkChipContent markChipContent(const BrowserState& state, const MarkedPage& mark)
{
    const QString linkKey = shortcutText(Command::linkToMarked);
    if (markCanLink(state, mark))
        return {true, text("Link Here to “%1”").arg(mark.title), Icon::link,
            text("The selected words become a link to “%1” (%2)").arg(mark.title, linkKey)};
    return {false, text("Marked: “%1”").arg(mark.title), Icon::marked,
        isGranted(state.access) ? text("Select words on this page to link them to it (%1)").arg(linkKey)
                                 : text("Open a page you may edit, then select words to link them to it")};
}

QString forgetMarkTitle()
{
    return text("Forget the Mark");
}

QString forgetMarkHelp()
{
    return text("Forget the mark");
}

std::optional<QString> zoomButtonTitle(double zoom)
{
    // The comparison is exact: a zoom of 1.001 still gets a title, which rounds to "100 %".
    if (zoom == 1.0)
        return std::nullopt;
    // A value that is not a number reads as 0 %; the next zoom step repairs it.
    const double percent = std::isnan(zoom) ? 0 : std::clamp(zoom * 100, -maxZoomPercent, maxZoomPercent);
    // A zoom of 1.25 gives "125 %", and an infinite one stops at the limit, so the value always
    // fits the whole number.
    return QString::number(qint64(std::round(percent))) + QStringLiteral(" %");
}

QString zoomButtonHelp()
{
    return text("Actual size (%1)").arg(shortcutText(Command::actualSize));
}

LanguageMenuContent languageMenuContent(const BrowserState& state, const QLocale& locale)
{
    using Kind = LanguageMenuContent::Kind;
    // A hovered link empties the language content as well, so the button disappears while the
    // link's address is shown.
    if (!state.page || state.isAboutHome() || state.hoveredLink)
        return {};
    const std::optional<QString>& current = state.page->contentLanguage;
    LanguageMenuContent content;
    for (const LanguageVariant& variant : state.page->languages) {
        // Codes are compared as written: with "de" current, a variant "de" is left out but "de-AT"
        // is listed. When the page names no language, every variant is listed.
        if (!current || variant.language != *current)
            content.items.push_back({languageName(variant.language, locale), variant.url});
    }
    if (!content.items.empty()) {
        content.kind = Kind::menu;
        content.title = current ? languageName(*current, locale) : text("Languages");
        content.help = text("This page exists in other languages");
    } else if (current) {
        // With no other variant to choose, the page's own language is shown as a bare name without
        // help.
        content.kind = Kind::label;
        content.title = languageName(*current, locale);
    }
    return content;
}

QString languageName(const QString& code, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(code.toStdString(), status);
    if (U_FAILURE(status) || language.isBogus())
        return code;
    const icu::Locale display = icuLocale(locale);
    // This setting makes ICU report a missing name as a bogus string instead of substituting the
    // code; the check after the lookup then returns the code exactly as it was passed in.
    UDisplayContext contexts[] = {UDISPCTX_NO_SUBSTITUTE};
    const std::unique_ptr<icu::LocaleDisplayNames> names(
        icu::LocaleDisplayNames::createInstance(display, contexts, 1));
    if (!names)
        return code;
    icu::UnicodeString name;
    names->localeDisplayName(language, name);
    if (name.isBogus() || name.isEmpty())
        return code;
    // Each word begins with a capital, the way a name standing alone reads.
    name.toTitle(nullptr, display, U_TITLECASE_NO_LOWERCASE);
    return fromICU(name);
}

QString developerToolsTitle()
{
    return text("Developer Tools");
}

QString developerToolsHelp()
{
    return text("Developer Tools (%1): the request, the server's answer, the page's contents")
        .arg(shortcutText(Command::toggleDevTools));
}

}  // namespace verrin
