#include "base/ApplicationDataFolder.h"
#include "base/Settings.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(Settings, ValuesKeepTheirTypesAcrossARestart)
{
    test::TempFolder folder;
    const QString path = folder.file(u"config/settings.json"_qs);
    {
        Settings settings(path);
        settings.setValue(u"openElsewhere.warn"_qs, false);
        settings.setValue(u"textZoom"_qs, 1.25);
        settings.setValue(u"history.limit"_qs, 0);
        settings.setValue(u"languages"_qs, QJsonArray{u"de"_qs, u"en"_qs});
        settings.setValue(u"theme"_qs, u"standard"_qs);
        EXPECT_FALSE(settings.writeError());
    }
    const Settings again(path);
    EXPECT_EQ(again.value(u"openElsewhere.warn"_qs), QJsonValue(false));
    EXPECT_EQ(again.value(u"textZoom"_qs), QJsonValue(1.25));
    EXPECT_TRUE(again.value(u"history.limit"_qs).isDouble());
    EXPECT_EQ(again.value(u"languages"_qs), QJsonValue(QJsonArray{u"de"_qs, u"en"_qs}));
    EXPECT_EQ(again.value(u"theme"_qs), QJsonValue(u"standard"_qs));
    EXPECT_TRUE(again.value(u"unset"_qs).isUndefined());
}

TEST(Settings, SignalsOnlyRealChangesOfTheirKey)
{
    test::TempFolder folder;
    Settings settings(folder.file(u"settings.json"_qs));
    QSignalSpy spy(&settings, &Settings::changed);
    settings.setValue(u"a"_qs, true);
    settings.setValue(u"a"_qs, true);
    settings.setValue(u"b"_qs, 1);
    settings.remove(u"a"_qs);
    settings.remove(u"a"_qs);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"a"_qs);
    EXPECT_EQ(spy.at(1).at(0).toString(), u"b"_qs);
    EXPECT_EQ(spy.at(2).at(0).toString(), u"a"_qs);
    EXPECT_FALSE(settings.contains(u"a"_qs));
}

TEST(Settings, UnreadableFileGivesNoSettingsAndAFailedWriteKeepsValues)
{
    test::TempFolder folder;
    Settings broken(folder.write(u"settings.json"_qs, "not json {"));
    EXPECT_TRUE(broken.value(u"a"_qs).isUndefined());

    folder.write(u"file"_qs, "x");
    Settings unwritable(folder.file(u"file/settings.json"_qs));
    unwritable.setValue(u"a"_qs, 2);
    EXPECT_TRUE(unwritable.writeError());
    EXPECT_EQ(unwritable.value(u"a"_qs), QJsonValue(2));
}

TEST(Settings, BoolSettingIsTrueUnlessFalseIsStored)
{
    Settings& settings = Settings::standard();
    const QString key = u"test.flag"_qs;
    EXPECT_TRUE(boolSetting(key));
    // Stored texts and numbers that name a flag read as that flag; a "NO"
    // written by hand is no yes.
    const std::pair<QJsonValue, bool> cases[] = {
        {u"NO"_qs, false}, {u"no"_qs, false}, {u"False"_qs, false}, {u"0"_qs, false}, {0, false}, {false, false},
        {u"YES"_qs, true}, {u"true"_qs, true}, {1, true}, {true, true},
        // Nothing that names a flag: as if nothing were stored.
        {u"maybe"_qs, true}, {2, true}, {QJsonArray{false}, true}, {QJsonObject{}, true},
    };
    for (const auto& [stored, flag] : cases) {
        settings.setValue(key, stored);
        EXPECT_EQ(boolSetting(key), flag) << QJsonDocument(QJsonArray{stored}).toJson().toStdString();
    }
    settings.remove(key);
}

TEST(ApplicationDataFolder, TestsUseAFolderOfTheirOwnProcess)
{
    const QString expected
        = QDir::tempPath() + u"/Verrin-tests-"_qs + QString::number(QCoreApplication::applicationPid());
    EXPECT_EQ(appDataFolder(), expected);
    EXPECT_TRUE(appConfigFolder().startsWith(expected + u'/'));
    EXPECT_TRUE(Settings::standard().path().startsWith(expected + u'/'));
}

}  // namespace
}  // namespace verrin
