/*
 * Hosts the rich editor component and keeps it in step with the editing session. The component is
 * created by start at the first showing, and created anew when the theme changes or the session's
 * text changes from outside. Edits go from the component through m_session, which joins the page
 * again, into the session; the session's textChanged then comes back here and is ignored if
 * m_session wrote that text. Without that check each keystroke would replace the component being
 * typed in.
 */
#include "Verrin/app/editor/EditorRich.h"

#include "Verrin/editing/EditorState.h"
#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/rendering/ImageCache.h"
#include "Verrin/rendering/SystemAppearance.h"

#include "QuilletEditor/surface/EditorModel.h"
#include "QuilletEditor/surface/MarkdownEditor.h"

#include <QApplication>
#include <QVBoxLayout>

#include <utility>

namespace verrin {
namespace {

using Appearance = MarkdownEditorTypes::Appearance;

// The opacity of the text colour behind code when the theme gives code no background.
constexpr double codeFillAlpha = 0.075;

// Empty when the theme names no scheme, which leaves the choice to the component.
std::optional<MarkdownEditorTypes::ColorScheme> schemeOf(const Theme& theme)
{
    if (!theme.colorScheme)
        return std::nullopt;
    return *theme.colorScheme == ColorScheme::dark ? MarkdownEditorTypes::ColorScheme::dark
                                                   : MarkdownEditorTypes::ColorScheme::light;
}

// The theme's background for code; clear when the theme says code has none.
QColor codeBackground(const Theme& theme)
{
    // The second argument is the fallback: the theme's fill with its alpha scaled by 0.075, a
    // faint tint.
    const std::optional<ThemeColor> code =
        theme.backgroundColor(ThemeSheet::Element::code, theme.fill.withAlphaFactor(codeFillAlpha));
    return code ? theme.resolved(*code) : QColor(Qt::transparent);
}

Appearance appearance(const Theme& theme)
{
    Appearance look(std::nullopt, 1, theme.resolved(theme.text), theme.resolved(theme.secondary),
                    theme.resolved(theme.link), codeBackground(theme), theme.resolved(theme.pageBackground()),
                    schemeOf(theme), false, true, false, {});
    // The functions below capture the theme by value, because the look is kept by the component
    // long after this call's reference is gone.
    look.makeFont = [theme](double size) { return theme.font(std::nullopt, false, size, QFont::Normal); };
    look.makeHeadingFont = [theme](int level, double size) { return theme.headingFont(level, size); };
    // Empty when the theme sets no colour for that heading level, as distinct from a colour that
    // happens to match the text.
    look.headingColor = [theme](int level) -> std::optional<QColor> {
        const std::optional<ThemeColor> color = Theme::color(theme.headingSetting(level, QStringLiteral("color")));
        return color ? std::optional(theme.resolved(*color)) : std::nullopt;
    };
    look.quoteBar = theme.resolved(theme.quoteBar().color);
    return look;
}

}  // namespace

EditorRich::EditorRich(EditorState& editor, QWidget* parent) : QWidget(parent), m_editor(&editor)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Makes the widget paint its palette's Window colour, which showBackground sets, so the page
    // colour is there before the component is.
    setAutoFillBackground(true);
    showBackground();
    connect(&editor, &EditorState::textChanged, this, &EditorRich::sessionTextChanged);
    // The desktop turning dark or light restyles the component, as it does the page.
    connect(&SystemAppearance::shared(), &SystemAppearance::colorSchemeChanged, this, [this] { setTheme(m_theme); });
}

MarkdownEditorConfiguration EditorRich::configuration(const Theme& theme, const URL& url, ImageCache* pictures)
{
    MarkdownEditorConfiguration configuration;
    configuration.enabledFeatures = MarkdownFeatureSets::standard();
    // The window's toolbar switches the mode.
    configuration.showsSourceToggle = false;
    configuration.ownsScrolling = true;
    configuration.accessibilityLabel = tr("Page");
    configuration.appearance = appearance(theme);
    configuration.baseURL = url;
    // The page's own picture cache: a picture on the page's site goes with
    // the site's token, as the page view's do.
    configuration.loadPicture = [pictures](const URL& address, const std::optional<URL>& page,
                                           MarkdownEditorConfiguration::PictureLoaded loaded) {
        // The pointer is captured as it is, not owned: a cache given here must outlive the
        // component that loads through it.
        ImageCache& cache = pictures ? *pictures : ImageCache::shared();
        cache.load(address, page ? std::optional(originKey(*page)) : std::nullopt, std::move(loaded));
    };
    return configuration;
}

void EditorRich::setTheme(const Theme& theme)
{
    // A copy, since the colour scheme handler passes m_theme itself and the scheme is overwritten
    // next.
    Theme shown = theme;
    shown.appearance = SystemAppearance::shared().colorScheme();
    // Compared after the desktop's scheme is filled in, so setting the same theme again does not
    // restart the component, which would cost the user the cursor and undo history.
    if (shown == m_theme)
        return;
    m_theme = shown;
    showBackground();
    // Before the first showing the theme is just stored; start reads it from m_theme.
    if (m_component)
        start();
}

void EditorRich::focusEditor()
{
    if (m_component)
        m_component->model()->focus();
    else
        m_focusOnStart = true;
}

void EditorRich::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later showings find the component in place and leave it as the user left it.
    if (!m_component)
        start();
}

void EditorRich::start()
{
    if (!m_editor)
        return;
    bool hadFocus = false;
    if (MarkdownEditor* old = m_component) {
        // Asked before the old component is hidden, because hiding takes the focus away from it.
        hadFocus = old->isAncestorOf(QApplication::focusWidget());
        // The old component may be in the middle of a call of its own.
        disconnect(old, nullptr, this, nullptr);
        // Deletion waits for the event loop, so the old component is hidden to keep it from
        // showing beside the new one until then.
        old->hide();
        old->deleteLater();
    }
    // A new RichSession comes first: the component is built from the body that it splits off the
    // page.
    m_session.emplace(m_editor->text());
    m_component = new MarkdownEditor(m_session->text(), configuration(m_theme, m_editor->url(), m_pictures), this);
    layout()->addWidget(m_component);
    connect(m_component, &MarkdownEditor::markdownChanged, this, &EditorRich::componentChanged);
    m_component->show();
    // m_component is already the new one here, so focusEditor reaches it and does not set the flag
    // again.
    if (hadFocus || std::exchange(m_focusOnStart, false))
        focusEditor();
}

void EditorRich::sessionTextChanged()
{
    // Before the first showing there is no component; it starts with the text then.
    if (!m_editor || !m_component || (m_session && m_session->wrote(m_editor->text())))
        return;
    start();
}

void EditorRich::componentChanged(const QString& body)
{
    if (!m_editor || !m_session)
        return;
    // write runs before setText, so m_session already knows the joined page when textChanged
    // arrives and sessionTextChanged can recognise it.
    m_editor->setText(m_session->write(body));
}

void EditorRich::showBackground()
{
    QPalette colors = palette();
    const QColor background = m_theme.resolved(m_theme.pageBackground());
    colors.setColor(QPalette::Window, background);
    // Base and Text are set along with Window so that child widgets inheriting this palette match
    // the page.
    colors.setColor(QPalette::Base, background);
    colors.setColor(QPalette::Text, m_theme.resolved(m_theme.text));
    setPalette(colors);
}

}  // namespace verrin
