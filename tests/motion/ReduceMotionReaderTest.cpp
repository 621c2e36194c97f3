// The desktop's word on motion as the reader hears it: from a settings
// portal of the test's own on a private session bus, and from a gsettings
// stand-in, each answering both ways; asked without waiting.

#include "base/motion/ReduceMotionReader.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempFolder.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

#include <gtest/gtest.h>

namespace verrin {
namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_qs;
const QString portalPath = u"/org/freedesktop/portal/desktop"_qs;
const QString settingsInterface = u"org.freedesktop.portal.Settings"_qs;
const QString interfaceGroup = u"org.gnome.desktop.interface"_qs;
const QString animationsKey = u"enable-animations"_qs;

// Before anything in this program talks to the session bus.
struct PrivateBus final : testing::Environment {
    void SetUp() override { test::PrivateSessionBus::shared(); }
};
const bool privateBus = [] {
    testing::AddGlobalTestEnvironment(new PrivateBus);
    return true;
}();

// The portal's Settings.Read, answering for one key as the portal does: a
// variant inside a variant, or "not found".
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    QVariant animations;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != settingsInterface || message.member() != u"Read"_qs)
            return false;
        const QVariantList arguments = message.arguments();
        if (arguments != QVariantList{interfaceGroup, animationsKey} || !animations.isValid()) {
            connection.send(message.createErrorReply(u"org.freedesktop.portal.Error.NotFound"_qs, u"No such key"_qs));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(animations))))));
        return true;
    }
};

class ReduceMotionReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::PrivateSessionBus::shared().running) << test::PrivateSessionBus::shared().why.toStdString();
    }
    void TearDown() override
    {
        if (!portalBus.isConnected())
            return;
        portalBus.unregisterObject(portalPath);
        portalBus.unregisterService(portalService);
        QDBusConnection::disconnectFromBus(portalBus.name());
        portalBus = QDBusConnection(QString());
    }

    void offerPortal(const QVariant& animations)
    {
        portal.animations = animations;
        portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-portal"_qs);
        ASSERT_TRUE(portalBus.registerService(portalService));
        ASSERT_TRUE(portalBus.registerVirtualObject(portalPath, &portal));
    }
    // A gsettings that prints `output` when asked for the animations key.
    QString tool(const QByteArray& output)
    {
        const QString path = folder.write(u"gsettings"_qs,
            "#!/bin/sh\n[ \"$*\" = \"get org.gnome.desktop.interface enable-animations\" ] || exit 1\necho " + output
                + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Starts `reader` and gives what it answered once it has settled.
    std::vector<bool> answersOf(ReduceMotionReader& reader)
    {
        QObject::connect(&reader, &ReduceMotionReader::answered, [this](bool reduced) { answers.push_back(reduced); });
        bool settled = false;
        QObject::connect(&reader, &ReduceMotionReader::settled, [&settled] { settled = true; });
        reader.start();
        EXPECT_FALSE(settled) << "asked, not waited for";
        EXPECT_TRUE(test::waitUntil([&] { return settled; }));
        return answers;
    }

    FakeSettingsPortal portal;
    QDBusConnection portalBus{QString()};
    test::TempFolder folder;
    std::vector<bool> answers;
};

TEST_F(ReduceMotionReaderTest, ThePortalAnswersBothWaysAndTellsOfChanges)
{
    const std::pair<bool, bool> cases[] = {{true, false}, {false, true}};
    for (const auto& [animations, reduced] : cases) {
        answers.clear();
        offerPortal(animations);
        ReduceMotionReader reader(QDBusConnection::sessionBus(), tool("false"));
        EXPECT_EQ(answersOf(reader), std::vector<bool>{reduced}) << "animations " << animations << "; the portal, not the tool";

        // A change the portal announces is heard; another key's is not.
        const auto announce = [this](const QString& key, bool value) {
            QDBusMessage changed = QDBusMessage::createSignal(portalPath, settingsInterface, u"SettingChanged"_qs);
            changed << interfaceGroup << key << QVariant::fromValue(QDBusVariant(value));
            ASSERT_TRUE(portalBus.send(changed));
        };
        announce(u"gtk-theme"_qs, animations);
        announce(animationsKey, !animations);
        ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 2; }));
        EXPECT_EQ(answers.back(), !reduced);
        TearDown();
    }
}

// Without a portal, or with one that has no such key or a value of another
// type, the tool answers; without either, nothing does.
TEST_F(ReduceMotionReaderTest, ElseTheToolAnswersElseNothing)
{
    struct Case {
        QVariant portalAnimations;  // none for no portal
        QByteArray toolOutput;  // empty for no tool
        std::vector<bool> answers;
    };
    const Case cases[] = {
        {{}, "true", {false}},
        {{}, "false", {true}},
        {QVariant(u"yes"_qs), "false", {true}},
        {{}, "'no such schema'", {}},
        {{}, {}, {}},
    };
    for (const Case& tried : cases) {
        answers.clear();
        if (tried.portalAnimations.isValid())
            offerPortal(tried.portalAnimations);
        ReduceMotionReader reader(QDBusConnection::sessionBus(), tried.toolOutput.isEmpty() ? QString() : tool(tried.toolOutput));
        EXPECT_EQ(answersOf(reader), tried.answers) << tried.toolOutput.toStdString();
        TearDown();
    }
}

TEST_F(ReduceMotionReaderTest, WithoutABusTheToolAnswers)
{
    ReduceMotionReader reader(QDBusConnection(QString()), tool("false"));
    EXPECT_EQ(answersOf(reader), std::vector<bool>{true});
}

}  // namespace
}  // namespace verrin
