/*
 * Checks the written form of a local file's address, such as "Home › notes › plan.md", in both
 * directions. PlacesRig builds its folders and its list of places by hand, so the tests using it
 * do not depend on the machine. Only the last test asks for the user's real places, by changing
 * HOME for the whole process.
 */
#include "Verrin/editing/FilePlaces.h"
#include "Verrin/editing/LocalFiles.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace verrin;
using namespace verrin::test;

namespace {

// A home folder and a documents folder outside it, in a temporary folder,
// with a link to the home folder beside them.
struct PlacesRig {
    TempFolder root;
    QList<FilePlace> places;

    PlacesRig()
    {
        QDir(root.path()).mkpath(u"home/notes"_qs);
        QDir(root.path()).mkpath(u"shared/Documents"_qs);
        ::symlink("home", QFile::encodeName(root.file(u"link"_qs)).constData());
        // Places are given by their resolved folders, and the temporary folder's own path may
        // itself run through a link.
        const QByteArray base = *resolvedPath(QFile::encodeName(root.path()));
        places = {{fileAddress(base + "/home", true), {u"Home"_qs}},
            {fileAddress(base + "/shared/Documents", true), {u"Documents"_qs}}};
    }
    URL url(const QString& path) const { return fileAddress(QFile::encodeName(root.file(path))); }
};

}  // namespace

TEST(FilePlaces, FilesAreShownByTheirPlace)
{
    PlacesRig rig;
    // A name holding "›" or a line break gets no place path, because the text could not be read
    // back: "two › parts.md" would come out as a folder and a file. A place by itself names no
    // file either.
    const struct {
        QString path;
        std::optional<QString> shown;
    } cases[] = {
        {u"home/notes/plan.md"_qs, u"Home › notes › plan.md"_qs},
        {u"link/notes/../notes/./plan.md"_qs, u"Home › notes › plan.md"_qs},
        {u"shared/Documents/a b.md"_qs, u"Documents › a b.md"_qs},
        {u"home"_qs, std::nullopt},
        {u"shared/other.md"_qs, std::nullopt},
        {u"home/two › parts.md"_qs, std::nullopt},
        {u"home/line\nbreak.md"_qs, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(placePath(rig.url(test.path), rig.places), test.shown) << test.path.toStdString();
    EXPECT_EQ(placePath(*URL::parse(u"https://a.test/home/notes/plan.md"_qs), rig.places), std::nullopt);
    EXPECT_EQ(filePlace(rig.url(u"link/notes"_qs), rig.places), rig.places[0]);
}

TEST(FilePlaces, APlacePathNamesItsFile)
{
    PlacesRig rig;
    const QByteArray base = *resolvedPath(QFile::encodeName(rig.root.path()));
    // White space around each "›" is dropped. A part that is ".." or contains "/" is refused, so a
    // typed path cannot leave the place it begins with.
    const struct {
        QString text;
        std::optional<URL> file;
    } cases[] = {
        {u"Home › notes › plan.md"_qs, fileAddress(base + "/home/notes/plan.md")},
        {u"  Home›notes  ›\tplan.md "_qs, fileAddress(base + "/home/notes/plan.md")},
        {u"Documents › café.md"_qs, fileAddress(base + "/shared/Documents/café.md")},
        {u"Home"_qs, std::nullopt},
        {u"Home ›"_qs, std::nullopt},
        {u"Home › .. › .. › etc › passwd"_qs, std::nullopt},
        {u"Home › a/b.md"_qs, std::nullopt},
        {u"Elsewhere › plan.md"_qs, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(fileURLFromPlacePath(test.text, rig.places), test.file) << test.text.toStdString();
    // What the field shows is typed back to the same file.
    const URL file = rig.url(u"home/notes/plan.md"_qs);
    EXPECT_EQ(fileURLFromPlacePath(*placePath(file, rig.places), rig.places), fileAddress(base + "/home/notes/plan.md"));
}

TEST(FilePlaces, ThisUsersPlacesBeginWithTheHomeFolder)
{
    TempFolder home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QList<FilePlace> places = filePlaces();
    // A system account's home folder, the root, is no place.
    qputenv("HOME", "/");
    const QList<FilePlace> rootHome = filePlaces();
    // HOME is put back before the first ASSERT, since a failed one returns at once and would leave
    // the changed value to later tests.
    qputenv("HOME", oldHome);
    ASSERT_FALSE(places.isEmpty());
    EXPECT_EQ(places[0].names, QStringList{u"Home"_qs});
    EXPECT_EQ(localPath(places[0].folder), *resolvedPath(QFile::encodeName(home.path())) + '/');
    EXPECT_TRUE(std::none_of(rootHome.begin(), rootHome.end(), [](const FilePlace& place) {
        return place.names == QStringList{u"Home"_qs};
    }));
}
