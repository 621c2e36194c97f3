/*
 * Keeps drafts in a map that the constructor fills from the file once. After that the map leads:
 * lookups read it, and every save writes it out whole. Noting a draft starts a delayed save, while
 * removing one saves at once.
 */
#include "Verrin/editing/DraftStore.h"

#include "Verrin/editing/EditorState.h"
#include "Verrin/editing/JSONFields.h"
#include "base/ApplicationDataFolder.h"

#include <QDir>

namespace verrin {

namespace {

// Both the text and the date must be readable; otherwise the entry counts as damaged.
std::optional<DraftStore::Draft> draftFromJSON(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> text = jsonText(object.value(u"text"));
    const std::optional<QDateTime> date = jsonDate(object.value(u"date"));
    if (!text || !date)
        return std::nullopt;
    return DraftStore::Draft{*text, *date};
}

}  // namespace

// The file gets its copy of the clock before the clock is moved into its own member, which relies
// on m_file being declared ahead of m_now.
DraftStore::DraftStore(QString file, Now now, QObject* parent)
    : QObject(parent), m_file(std::move(file), now), m_now(std::move(now))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &DraftStore::saveDrafts);
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
    read();
}

DraftStore::~DraftStore()
{
    // What is noted and not yet written is written now.
    if (m_saveTimer.isActive())
        saveDrafts();
}

DraftStore& DraftStore::shared()
{
    static DraftStore store(QDir(appDataFolder()).filePath(u"drafts.json"_qs));
    return store;
}

void DraftStore::read()
{
    const QJsonObject object = m_file.read();
    for (auto member = object.begin(); member != object.end(); ++member) {
        std::optional<Draft> draft = draftFromJSON(member.value());
        // A key that does not parse as an address is damage too, even if its draft is readable.
        if (!draft || !URL::parse(member.key())) {
            m_file.markDamaged();
            continue;
        }
        m_drafts.insert(member.key(), std::move(*draft));
    }
}

std::optional<DraftStore::Draft> DraftStore::draftFor(const URL& address) const
{
    const auto draft = m_drafts.constFind(address.toString());
    if (draft == m_drafts.cend())
        return std::nullopt;
    return *draft;
}

// A pending timer is not restarted, so steady typing cannot put the write off: changes at 0, 400
// and 900 ms all go out at about 1000 ms.
void DraftStore::noteDraft(const EditorState& session)
{
    const QString key = session.url().toString();
    if (session.hasChanges())
        m_drafts.insert(key, {session.text(), m_now()});
    else
        m_drafts.remove(key);
    // A save already pending writes the latest state.
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

void DraftStore::removeDraft(const URL& address)
{
    // Nothing is written when no draft was there.
    if (m_drafts.remove(address.toString()) > 0)
        saveDrafts();
}

void DraftStore::saveDrafts()
{
    // A direct call takes the place of the delayed save, which would otherwise write the same
    // drafts again.
    m_saveTimer.stop();
    QJsonObject object;
    for (auto draft = m_drafts.cbegin(); draft != m_drafts.cend(); ++draft)
        object.insert(draft.key(), QJsonObject{{u"text"_qs, draft->text}, {u"date"_qs, dateJSON(draft->date)}});
    m_file.write(object);
}

}  // namespace verrin
