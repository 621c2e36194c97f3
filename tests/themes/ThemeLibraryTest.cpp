// The theme library over a temporary Themes folder: listing, renaming after
// titles, lookups, and every change it writes.

#include "Verrin/themes/ThemeLibrary.h"

#include "tests/support/AsyncTest.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using Element = ThemeSheet::Element;

using verrin::test::fileContents;

QByteArray themePage(const QString& title, const QString& rest = u"Page\n- color: #112233\n"_qs)
{
    return (u"---\ntitle: "_qs + title + u"\n---\n"_qs + rest).toUtf8();
}

// A library over its own folder and settings.
struct LibraryRig {
    // The folder comes first because the settings file and the themes path are both built from it.
    // Members are destroyed in reverse order, so it also goes last.
    test::TempFolder folder;
    Settings settings{folder.file(u"settings.json"_qs)};
    QString themes = folder.file(u"Themes"_qs);

    // Makes the folder but opens no library, so a test can write its files first and have the
    // library meet them on its first reading.
    LibraryRig() { QDir().mkpath(themes); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = themes + u'/' + name;
        QFile file(path);
        // WriteOnly truncates, so writing the same name again replaces the whole content in place.
        // The QFile closes when the function returns, which puts the bytes on disk before the
        // caller goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString path(const QString& name) const { return themes + u'/' + name; }
    QStringList files() const
    {
        // Hidden files are included so that a leftover dot file would fail the comparison. The
        // sort goes by character code: capitals come before small letters, and a space before a
        // dot, so "Dusk 2.md" precedes "Dusk.md".
        QStringList names = QDir(themes).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::unique_ptr<ThemeLibrary> open()
    {
        // Each call reads the folder anew into a separate library. The deletion mode is given
        // explicitly here, and the deletion test relies on it when it expects the folder to be
        // empty afterwards.
        return std::make_unique<ThemeLibrary>(themes, settings, ThemeLibrary::Deletion::remove);
    }
};

// Keeps the library's own order, so comparing the result checks the sorting as well as the
// content.
QStringList ids(const ThemeLibrary& library)
{
    QStringList list;
    for (const ThemeLibrary::Entry& entry : library.entries())
        list.append(entry.id);
    return list;
}

QStringList names(const ThemeLibrary& library)
{
    QStringList list;
    for (const ThemeLibrary::Entry& entry : library.entries())
        list.append(ThemeLibrary::displayName(entry));
    return list;
}

// These four ids come first in the listing, in this order. Tests that look at user themes alone
// skip them with mid(4).
const QStringList builtIns{u"standard"_qs, u"paper"_qs, u"phosphor"_qs, u"amber"_qs};

TEST(ThemeLibrary, WithoutAFolderTheBuiltInsAreListedAndTheFolderIsMade)
{
    test::TempFolder folder;
    Settings settings(folder.file(u"settings.json"_qs));
    const QString themes = folder.file(u"Data/Themes"_qs);
    // Neither Data nor Themes exists yet, so the constructor has to make both levels.
    ThemeLibrary library(themes, settings);
    EXPECT_EQ(ids(library), builtIns);
    EXPECT_EQ(names(library), (QStringList{u"Standard"_qs, u"Paper"_qs, u"Green Phosphor"_qs, u"Amber"_qs}));
    EXPECT_TRUE(QFileInfo(themes).isDir());
    EXPECT_EQ(library.theme(u"phosphor"_qs), Theme::builtIn().at(Theme::ID::phosphor));
    // An unknown id gives the standard theme instead of failing, so callers of theme() need no
    // check for a missing entry.
    EXPECT_EQ(library.theme(u"no such theme"_qs), Theme::standard());
}

TEST(ThemeLibrary, ListsMarkdownFilesThatReadAsUTF8)
{
    LibraryRig rig;
    // The extension matches in any case. Without a title the shown name is the file name without
    // its extension, here "Sepia".
    rig.write(u"Sepia.MD"_qs, "Page\n- color: #704214\n");
    rig.write(u"notes.txt"_qs, themePage(u"Notes"_qs));
    // The bytes ff and fe cannot occur in UTF-8. The file is left out altogether, although its
    // title alone would be readable.
    rig.write(u"broken.md"_qs, "---\ntitle: Broken\n---\nPage\n- color: \xff\xfe red\n");
    rig.write(u"Untitled Look.md"_qs, "Page\n- color: red\n");
    rig.write(u"Faulty.md"_qs, themePage(u"Faulty"_qs, u"Page\n- colour: red\n- color: nonsense\n"_qs));
    // A folder whose name ends in .md must not be taken for a theme.
    QDir().mkpath(rig.path(u"folder.md"_qs));
    const auto library = rig.open();
    EXPECT_EQ(ids(*library), builtIns + QStringList({u"Faulty.md"_qs, u"Sepia.MD"_qs, u"Untitled Look.md"_qs}));
    EXPECT_EQ(names(*library).mid(4), (QStringList{u"Faulty"_qs, u"Sepia"_qs, u"Untitled Look"_qs}));
    // A page with problems is listed with them, by line.
    const ThemeSheet& faulty = library->entry(u"Faulty.md"_qs)->theme.sheet;
    ASSERT_EQ(faulty.issues.size(), 2u);
    EXPECT_EQ(faulty.issues[0].line, 5);
    EXPECT_EQ(faulty.issues[1].line, 6);
}

TEST(ThemeLibrary, ALongFileIsListedWithItsBeginningOnly)
{
    LibraryRig rig;
    QByteArray page = themePage(u"Long"_qs);
    // Pads the page to exactly the limit, so the background setting appended below lies wholly
    // past it. The color before the padding is read and the background is not.
    page += QByteArray(ThemeLibrary::maxThemeFileBytes - page.size(), '\n');
    rig.write(u"Long.md"_qs, page + "Page\n- background: #000000\n");
    // Cut inside a two-byte character, the beginning does not decode.
    QByteArray split = themePage(u"Split"_qs);
    // The padding stops one byte short of the limit and the character adds two, so the file is one
    // byte too long. The part that is read ends in c3, the first half of the character.
    split += QByteArray(ThemeLibrary::maxThemeFileBytes - split.size() - 1, '\n') + "\xc3\xa9";
    rig.write(u"Split.md"_qs, split);
    const auto library = rig.open();
    ASSERT_TRUE(library->entry(u"Long.md"_qs));
    EXPECT_FALSE(library->entry(u"Split.md"_qs));
    const ThemeLibrary::Entry& longTheme = *library->entry(u"Long.md"_qs);
    EXPECT_TRUE(longTheme.truncated);
    EXPECT_TRUE(longTheme.theme.sheet.themeValue(Element::page, u"color"_qs));
    EXPECT_FALSE(longTheme.theme.sheet.themeValue(Element::page, u"background"_qs));
}

TEST(ThemeLibrary, FilesTakeTheNamesOfTheirTitles)
{
    LibraryRig rig;
    // Both files want "Dusk.md". The files are taken in name order: a.md gets the plain name, and
    // b.md becomes "Dusk 2.md".
    rig.write(u"a.md"_qs, themePage(u"Dusk"_qs));
    rig.write(u"b.md"_qs, themePage(u"Dusk"_qs));
    // "Paper.md" already bears the name of its title and keeps it, though x.md wants the same name
    // and a built-in theme is also called Paper. So x.md has to take the number.
    rig.write(u"x.md"_qs, themePage(u"Paper"_qs));
    rig.write(u"Paper.md"_qs, themePage(u"Paper"_qs));
    // Without a title there is nothing to rename after, so this file stays as it is.
    rig.write(u"empty title.md"_qs, "Page\n- color: red\n");
    rig.write(u"night.md"_qs, themePage(u"Night/Day: Blue?"_qs));
    rig.settings.setValue(ThemeLibrary::chosenThemeKey, u"b.md"_qs);
    const auto library = rig.open();
    EXPECT_EQ(rig.files(), (QStringList{u"Dusk 2.md"_qs, u"Dusk.md"_qs, u"Night-Day- Blue-.md"_qs, u"Paper 2.md"_qs,
                               u"Paper.md"_qs, u"empty title.md"_qs}));
    EXPECT_EQ(library->entry(u"Paper 2.md"_qs)->theme.sheet.name, u"Paper 2");
    EXPECT_EQ(library->entry(u"Paper.md"_qs)->theme.sheet.name, u"Paper");
    // The number goes into the title inside the file as well as into the file name. The two then
    // agree, which is why the second reading below finds nothing to rename.
    EXPECT_EQ(library->entry(u"Dusk 2.md"_qs)->theme.sheet.name, u"Dusk 2");
    // Characters unfit for a file name are replaced in the file name only; the title keeps them.
    EXPECT_EQ(library->entry(u"Night-Day- Blue-.md"_qs)->theme.sheet.name, u"Night/Day: Blue?");
    // The chosen theme's id follows its file.
    EXPECT_EQ(rig.settings.value(ThemeLibrary::chosenThemeKey).toString(), u"Dusk 2.md");
    // A second reading moves nothing and announces nothing.
    QSignalSpy renamed(library.get(), &ThemeLibrary::renamed);
    const QStringList before = rig.files();
    library->reloadThemes();
    EXPECT_EQ(rig.files(), before);
    EXPECT_EQ(renamed.count(), 0);
}

TEST(ThemeLibrary, RenamesAreAnnouncedWithBothAddresses)
{
    LibraryRig rig;
    const auto library = rig.open();
    // The spy is attached while the folder is still empty, so the signals it counts come from the
    // reload below and not from the first reading.
    QSignalSpy renamed(library.get(), &ThemeLibrary::renamed);
    const QString first = rig.write(u"a.md"_qs, themePage(u"Dusk"_qs));
    const QString second = rig.write(u"b.md"_qs, themePage(u"Dusk"_qs));
    library->reloadThemes();
    ASSERT_EQ(renamed.count(), 2);
    // The first argument is the old address and the second the new one. The old file no longer
    // exists at this point, so the address has to be built from the path that write() returned.
    EXPECT_EQ(renamed[0][0].value<URL>(), *urlFromQUrl(QUrl::fromLocalFile(first)));
    EXPECT_EQ(renamed[0][1].value<URL>(), *urlFromQUrl(QUrl::fromLocalFile(rig.path(u"Dusk.md"_qs))));
    EXPECT_EQ(renamed[1][0].value<URL>(), *urlFromQUrl(QUrl::fromLocalFile(second)));
    EXPECT_EQ(renamed[1][1].value<URL>(), *urlFromQUrl(QUrl::fromLocalFile(rig.path(u"Dusk 2.md"_qs))));
}

// "dusk.md" and "Dusk.md" are two files here: the rename after the title
// "Dusk" never replaces the other one.
TEST(ThemeLibrary, ARenameNeverReplacesAFileThatDiffersOnlyInCase)
{
    LibraryRig rig;
    rig.write(u"Dusk.md"_qs, "Page\n- color: blue\n");
    rig.write(u"dusk.md"_qs, themePage(u"Dusk"_qs));
    // A rename that changes nothing but the case still has to work when no other file is in the
    // way: dawn.md becomes Dawn.md.
    rig.write(u"dawn.md"_qs, themePage(u"Dawn"_qs));
    const auto library = rig.open();
    EXPECT_EQ(rig.files(), (QStringList{u"Dawn.md"_qs, u"Dusk 2.md"_qs, u"Dusk.md"_qs}));
    EXPECT_EQ(fileContents(rig.path(u"Dusk.md"_qs)), "Page\n- color: blue\n");
    EXPECT_EQ(library->entry(u"Dusk 2.md"_qs)->theme.sheet.name, u"Dusk 2");
}

// A long file that would need its numbered title written into it keeps its
// name rather than lose what lies past the limit.
TEST(ThemeLibrary, ALongFileIsNeverRewrittenToRenameIt)
{
    LibraryRig rig;
    QByteArray page = themePage(u"Paper"_qs);
    // The built-in theme already holds the title Paper, so renaming would mean writing "Paper 2"
    // into the file. The padding alone is as long as the limit, so with the front matter the file
    // is over it.
    page += QByteArray(ThemeLibrary::maxThemeFileBytes, '\n');
    rig.write(u"long.md"_qs, page);
    const auto library = rig.open();
    EXPECT_EQ(rig.files(), QStringList{u"long.md"_qs});
    EXPECT_EQ(fileContents(rig.path(u"long.md"_qs)), page);
}

TEST(ThemeLibrary, UserThemesAreSortedByNameWithNumbersByValue)
{
    LibraryRig rig;
    // Names compare without regard to case and digits compare as numbers, so 9 comes before 10. By
    // character code the order would be "Theme 10", "apple", "theme 9".
    rig.write(u"Theme 10.md"_qs, themePage(u"Theme 10"_qs));
    rig.write(u"theme 9.md"_qs, themePage(u"theme 9"_qs));
    rig.write(u"apple.md"_qs, themePage(u"apple"_qs));
    const auto library = rig.open();
    EXPECT_EQ(names(*library).mid(4), (QStringList{u"apple"_qs, u"theme 9"_qs, u"Theme 10"_qs}));
}

TEST(ThemeLibrary, ThemesForPages)
{
    LibraryRig rig;
    const QString dusk = rig.write(u"Dusk.md"_qs, themePage(u"Dusk"_qs));
    // The link lies outside the Themes folder and has another name, so it can match Dusk only if
    // it is followed to the file it points to.
    const QString link = rig.folder.file(u"link.md"_qs);
    ASSERT_TRUE(QFile::link(dusk, link));
    const auto library = rig.open();
    const Theme& paper = library->entry(u"paper"_qs)->theme;
    const Theme& duskTheme = library->entry(u"Dusk.md"_qs)->theme;
    const auto address = [](const QString& text) { return URL::parse(text); };
    const auto fileAddress = [](const QString& path) { return urlFromQUrl(QUrl::fromLocalFile(path)); };
    // A page that shows a theme is drawn in that theme, whether it is named by an about:themes
    // address or by its file. Any other page gets the theme whose id is passed in, here paper.
    // "Writing Themes" has the form of a theme address but names no theme, so it falls back too.
    struct Case {
        std::optional<URL> page;
        const Theme& expected;
    };
    const Case cases[] = {
        {address(u"about:themes/Green%20Phosphor"_qs), library->entry(u"phosphor"_qs)->theme},
        {address(u"about:themes/Writing%20Themes"_qs), paper},
        {address(u"https://example.com/page.md"_qs), paper},
        {std::nullopt, paper},
        {fileAddress(dusk), duskTheme},
        {fileAddress(link), duskTheme},
        {fileAddress(rig.folder.file(u"other.md"_qs)), paper},
    };
    for (const Case& c : cases)
        EXPECT_EQ(library->themeForPage(u"paper"_qs, c.page).id, c.expected.id)
            << (c.page ? c.page->toString().toStdString() : "none");

    // The address is made from the shown name, not from the id "phosphor". It is the same address
    // that leads back to the theme in the first case above.
    EXPECT_EQ(ThemeLibrary::pageURL(*library->entry(u"phosphor"_qs)).toString(), u"about:themes/Green%20Phosphor");
    EXPECT_EQ(ThemeLibrary::pageURL(*library->entry(u"Dusk.md"_qs)), *fileAddress(dusk));
}

TEST(ThemeLibrary, FileSafeNames)
{
    // Space at the ends is dropped before unfit characters are replaced: the leading tab
    // disappears, while the newline inside "Two\nLines" becomes a hyphen. A name that would begin
    // with a dot, or that has nothing left, becomes "Theme".
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Night/Day: Blue?", u"Night-Day- Blue-"},
        {u"  .hidden", u"Theme"},
        {u"   ", u"Theme"},
        {u"\tA*B|C<D>E\"F\\G\u00a0", u"A-B-C-D-E-F-G"},
        {u"Two\nLines", u"Two-Lines"},
    };
    for (const auto& [title, stem] : cases)
        EXPECT_EQ(ThemeLibrary::fileSafeName(QString::fromUtf16(title)), QString::fromUtf16(stem));
}

// Changes: the first one to a built-in theme copies it once; later ones go
// into the copy.
TEST(ThemeLibrary, ChangingABuiltInThemeMakesOneCopy)
{
    LibraryRig rig;
    const auto library = rig.open();
    // The return value is the id of the theme that was really written to. It differs from the id
    // passed in when a copy had to be made, so callers must go on with the returned one.
    const std::optional<QString> copy =
        library->setValue(u"color"_qs, Element::page, u"#ff0000"_qs, u"paper"_qs);
    ASSERT_EQ(copy, u"Paper 2.md");
    EXPECT_EQ(rig.settings.value(ThemeLibrary::chosenThemeKey).toString(), u"Paper 2.md");
    EXPECT_EQ(ids(*library), builtIns + QStringList{u"Paper 2.md"_qs});
    // This refers into the library's own entry, so it is read before the next change to the
    // library further down.
    const ThemeSheet& sheet = library->entry(u"Paper 2.md"_qs)->theme.sheet;
    EXPECT_EQ(sheet.name, u"Paper 2");
    // Channels run from 0 to 1, so ff becomes 1. A single color in the text fills both halves of
    // the value alike.
    EXPECT_EQ(sheet.themeValue(Element::page, u"color"_qs), ThemeSheet::Value(ThemeSheet::Color{{1, 0, 0, 1}, {1, 0, 0, 1}}));
    // The rest is the Paper page's.
    const ThemeSheet& original = Theme::builtIn().at(Theme::ID::paper).sheet;
    EXPECT_EQ(sheet.themeValue(Element::page, u"background"_qs), original.themeValue(Element::page, u"background"_qs));
    EXPECT_EQ(original, library->entry(u"paper"_qs)->theme.sheet);

    // The id now names a user theme, so the change goes into that file, the same id comes back and
    // no "Paper 3.md" appears.
    EXPECT_EQ(library->setValue(u"background"_qs, Element::page, u"#000000"_qs, *copy), *copy);
    EXPECT_EQ(rig.files(), QStringList{u"Paper 2.md"_qs});
}

TEST(ThemeLibrary, OneSettingIsWrittenRemovedOrLeftAlone)
{
    LibraryRig rig;
    const QString path = rig.write(u"Dusk.md"_qs, themePage(u"Dusk"_qs));
    const auto library = rig.open();
    QSignalSpy changed(library.get(), &ThemeLibrary::entriesChanged);

    // The page already has this color. Setting an equal value must neither touch the file nor
    // announce a change.
    library->setValue(u"color"_qs, Element::page, u"#112233"_qs, u"Dusk.md"_qs);
    EXPECT_EQ(fileContents(path), themePage(u"Dusk"_qs));
    EXPECT_EQ(changed.count(), 0);

    library->setValue(u"color"_qs, Element::link, u"red"_qs, u"Dusk.md"_qs);
    // The new section goes after the existing text, which stays byte for byte as it was.
    EXPECT_TRUE(fileContents(path).startsWith(themePage(u"Dusk"_qs)));
    EXPECT_TRUE(library->entry(u"Dusk.md"_qs)->theme.sheet.themeValue(Element::link, u"color"_qs));
    EXPECT_EQ(changed.count(), 1);

    // No value means the setting is removed. The link color set before must survive, because the
    // two belong to different elements.
    library->setValue(u"color"_qs, Element::page, std::nullopt, u"Dusk.md"_qs);
    EXPECT_FALSE(library->entry(u"Dusk.md"_qs)->theme.sheet.themeValue(Element::page, u"color"_qs));
    EXPECT_TRUE(library->entry(u"Dusk.md"_qs)->theme.sheet.themeValue(Element::link, u"color"_qs));
}

TEST(ThemeLibrary, AnIDWithoutAnEntryWritesIntoACopyOfTheFirstTheme)
{
    LibraryRig rig;
    const auto library = rig.open();
    // The id names no entry, so the first theme, Standard, is used instead. It is built in and
    // cannot be written, so the change ends up in a copy that becomes the chosen theme.
    EXPECT_EQ(library->setValue(u"color"_qs, Element::rule, u"red"_qs, u"Gone.md"_qs), u"Standard 2.md");
    EXPECT_EQ(rig.settings.value(ThemeLibrary::chosenThemeKey).toString(), u"Standard 2.md");
}

// A file that can no longer be read, or is longer than the limit, is never
// written back from the one setting being changed.
TEST(ThemeLibrary, UnreadableAndLongFilesAreNeverRewritten)
{
    LibraryRig rig;
    const QString dusk = rig.write(u"Dusk.md"_qs, themePage(u"Dusk"_qs));
    // The titles match the file names, so opening the library has no reason to rename either file,
    // and both contents start out untouched.
    QByteArray longPage = themePage(u"Long"_qs) + QByteArray(ThemeLibrary::maxThemeFileBytes, '\n');
    const QString longPath = rig.write(u"Long.md"_qs, longPage);
    const auto library = rig.open();
    ASSERT_TRUE(library->entry(u"Dusk.md"_qs));

    // Damaged after it was listed, before the folder is read again.
    const QByteArray damaged = themePage(u"Dusk"_qs) + "\xff\n";
    rig.write(u"Dusk.md"_qs, damaged);
    // The entry in memory still holds the readable text. Writing from it would wipe out what is on
    // disk now, so a change has to read the file afresh and give up when that fails.
    library->setValue(u"color"_qs, Element::link, u"red"_qs, u"Dusk.md"_qs);
    library->resetElement(Element::page, u"Dusk.md"_qs);
    EXPECT_EQ(fileContents(dusk), damaged);

    library->setValue(u"color"_qs, Element::link, u"red"_qs, u"Long.md"_qs);
    library->resetElement(Element::page, u"Long.md"_qs);
    EXPECT_EQ(fileContents(longPath), longPage);
    // A copy made from the part that was read would lack the rest without a word, so copying
    // throws. Changes to a long file, in contrast, are dropped without an exception.
    EXPECT_THROW(library->copyTheme(*library->entry(u"Long.md"_qs)), ThemeFileError);
    EXPECT_EQ(rig.files(), (QStringList{u"Dusk.md"_qs, u"Long.md"_qs}));
}

TEST(ThemeLibrary, ResettingAnElementRemovesOnlyItsSettings)
{
    LibraryRig rig;
    // Heading 2 and Headings are separate elements, though the first is one of the second's kind.
    // Resetting one must leave the settings of the other in place.
    const QString rest = u"Page\n- color: #112233\n\n## Heading 2\n- color: red\n- font-style: italic\n\n"
                         u"# Headings\n- color: blue\n"_qs;
    const QString path = rig.write(u"Dusk.md"_qs, themePage(u"Dusk"_qs, rest));
    const auto library = rig.open();
    library->resetElement(Element::heading2, u"Dusk.md"_qs);
    const ThemeSheet& sheet = library->entry(u"Dusk.md"_qs)->theme.sheet;
    // The element's key itself is gone, not merely emptied of its two settings.
    EXPECT_FALSE(sheet.values.contains(Element::heading2));
    EXPECT_TRUE(sheet.themeValue(Element::headings, u"color"_qs));
    EXPECT_TRUE(sheet.themeValue(Element::page, u"color"_qs));

    // Resetting a built-in theme does nothing. Unlike setValue, it makes no copy, so the folder
    // still holds one file.
    library->resetElement(Element::page, u"standard"_qs);
    EXPECT_EQ(rig.files(), QStringList{u"Dusk.md"_qs});
    EXPECT_TRUE(QFile::exists(path));
}

TEST(ThemeLibrary, NewThemesTakeAFreeTitleAndName)
{
    LibraryRig rig;
    const auto library = rig.open();
    struct Case {
        QString text;
        std::optional<QString> title;
        QString id;
        QString shownTitle;
    };
    // The cases share one library and build on each other: the untitled texts become "My Theme",
    // then 2, then 3. A title in the text is used but numbered if taken, as Standard is. A title
    // passed as an argument names the theme, and its slash becomes a hyphen in the file name
    // alone.
    const Case cases[] = {
        {u"Page\n- color: red\n"_qs, std::nullopt, u"My Theme.md"_qs, u"My Theme"_qs},
        {u"Page\n- color: red\n"_qs, std::nullopt, u"My Theme 2.md"_qs, u"My Theme 2"_qs},
        {u"---\ntitle: Standard\n---\nPage\n- color: red\n"_qs, std::nullopt, u"Standard 2.md"_qs, u"Standard 2"_qs},
        {u"    Page\n    - color: red\n"_qs, std::nullopt, u"My Theme 3.md"_qs, u"My Theme 3"_qs},
        {u"Page\n- color: red\n"_qs, u"A/B"_qs, u"A-B.md"_qs, u"A/B"_qs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(library->newTheme(c.text, c.title), c.id);
        ASSERT_TRUE(library->entry(c.id));
        EXPECT_EQ(library->entry(c.id)->theme.sheet.name, c.shownTitle);
    }
    // The indentation shared by the lines of the fourth text is removed before it is written.
    // Front matter with the title and a blank line are put before it.
    EXPECT_TRUE(fileContents(rig.path(u"My Theme 3.md"_qs)).endsWith("---\n\nPage\n- color: red\n"));
}

TEST(ThemeLibrary, NewThemesLongerThanAThemeMayBeAreRefused)
{
    LibraryRig rig;
    const auto library = rig.open();
    const QString text = u"Page\n- color: red\n"_qs + QString(ThemeLibrary::maxThemeFileBytes, u'x');
    // Caught by hand instead of with EXPECT_THROW because the kind and the description are checked
    // too. The failure line is reached only if newTheme returns.
    try {
        library->newTheme(text, std::nullopt);
        ADD_FAILURE() << "written";
    } catch (const ThemeFileError& error) {
        EXPECT_EQ(error.kind(), ThemeFileError::Kind::tooLarge);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    EXPECT_TRUE(rig.files().isEmpty());
}

TEST(ThemeLibrary, CopiesAreNumberedFromTheBaseTitle)
{
    LibraryRig rig;
    rig.write(u"Dusk.md"_qs, themePage(u"Dusk"_qs));
    const auto library = rig.open();
    EXPECT_EQ(library->copyTheme(*library->entry(u"Dusk.md"_qs)), u"Dusk 2.md");
    // The number at the end of the title is counted on, giving "Dusk 3" and not "Dusk 2 2".
    EXPECT_EQ(library->copyTheme(*library->entry(u"Dusk 2.md"_qs)), u"Dusk 3.md");
    EXPECT_EQ(library->entry(u"Dusk 3.md"_qs)->theme.sheet.themeValue(Element::page, u"color"_qs),
        library->entry(u"Dusk.md"_qs)->theme.sheet.themeValue(Element::page, u"color"_qs));
}

TEST(ThemeLibrary, DeletingRemovesUserThemesOnly)
{
    LibraryRig rig;
    rig.write(u"Dusk.md"_qs, themePage(u"Dusk"_qs));
    const auto library = rig.open();
    // Deleting a built-in theme is ignored and leaves the list as it was.
    library->deleteTheme(*library->entry(u"paper"_qs));
    EXPECT_EQ(ids(*library), builtIns + QStringList{u"Dusk.md"_qs});
    library->deleteTheme(*library->entry(u"Dusk.md"_qs));
    EXPECT_EQ(ids(*library), builtIns);
    EXPECT_TRUE(rig.files().isEmpty());
}

// Another program changes a theme file while the library is in use: the
// library reads it again, and a later change keeps what the other wrote.
TEST(ThemeLibrary, FollowsFilesChangedOnDisk)
{
    LibraryRig rig;
    const QString path = rig.write(u"Dusk.md"_qs, themePage(u"Dusk"_qs));
    const auto library = rig.open();
    // Looks the entry up on every call, because a new reading may replace it. A missing entry
    // counts as no color, so waiting can go on through a moment when the file is not listed.
    const auto linkColor = [&] {
        const ThemeLibrary::Entry* entry = library->entry(u"Dusk.md"_qs);
        return entry ? entry->theme.sheet.themeValue(Element::link, u"color"_qs) : std::nullopt;
    };

    // Written in place, as some editors save.
    {
        // The inner block closes the file, so the text is flushed to disk before the wait begins.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("\n[Link](#)\n- color: red\n");
    }
    EXPECT_TRUE(test::waitUntil([&] { return linkColor().has_value(); }));

    // Replaced by a rename, as others save.
    ASSERT_FALSE(writeAtomically(themePage(u"Dusk"_qs) + "\n[Link](#)\n- color: blue\n", path));
    // Waits for blue itself. The red from the step before may still be listed, so a check for just
    // any value would pass at once.
    EXPECT_TRUE(test::waitUntil([&] {
        return linkColor() == ThemeSheet::Value(ThemeSheet::Color{{0, 0, 1, 1}, {0, 0, 1, 1}});
    }));

    library->setValue(u"color"_qs, Element::quote, u"green"_qs, u"Dusk.md"_qs);
    // Parses the file and not the library's entry, to show that both the other program's link
    // color and the new quote color are on disk.
    const ThemeSheet sheet = parseThemeSheet(QString::fromUtf8(fileContents(path)));
    EXPECT_TRUE(sheet.themeValue(Element::link, u"color"_qs));
    EXPECT_TRUE(sheet.themeValue(Element::quote, u"color"_qs));

    // A new file dropped into the folder is listed.
    rig.write(u"Dawn.md"_qs, themePage(u"Dawn"_qs));
    EXPECT_TRUE(test::waitUntil([&] { return library->entry(u"Dawn.md"_qs) != nullptr; }));
}

}  // namespace
}  // namespace verrin
