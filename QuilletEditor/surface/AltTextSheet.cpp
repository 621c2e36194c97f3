/*
 * Builds the description dialog around a field whose length is capped in characters as the user
 * sees them, not in UTF-16 units. A change of the text runs textChanged(), which measures it with
 * charactersWithin(), cuts off what is over the limit and refreshes the counter. "Done" passes the
 * field's current text to the callback and then closes; "Cancel" closes without calling it.
 */
#include "QuilletEditor/surface/AltTextSheet.h"

#include "base/UnicodeText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace verrin {

namespace {

constexpr int previewHeight = 140;

// The first `count` characters of `text` as the user sees them, and how many it has.
std::pair<qsizetype, qsizetype> charactersWithin(const QString& text, qsizetype count)
{
    // The end is an offset into the string, the total a number of characters. For three characters
    // of 1, 2 and 1 units and a count of 2, the result is {3, 3}. The loop runs on past `count`
    // because the caller needs the total to see whether there is too much.
    Characters characters(text);
    qsizetype seen = 0;
    qsizetype end = 0;
    for (Character character; characters.next(character);) {
        if (seen < count)
            end = character.start + character.length;
        ++seen;
    }
    return {end, seen};
}

}  // namespace

AltTextSheet::AltTextSheet(const QString& initialText, const QImage& preview, bool isVideo,
                           std::function<void(const QString&)> onDone, QWidget* parent)
    : QDialog(parent)
    , m_onDone(std::move(onDone))
    , m_field(new QPlainTextEdit(initialText))
    , m_counter(new QLabel)
    , m_done(new QPushButton(tr("Done")))
{
    setWindowTitle(isVideo ? tr("Video description") : tr("Image description"));
    setMinimumWidth(440);
    setMaximumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* title = new QLabel(windowTitle());
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    if (!preview.isNull()) {
        auto* picture = new QLabel;
        // 412 is the sheet's greatest width, 460, less its two margins of 24. The picture is
        // fitted into both bounds: 824 by 200 becomes 412 by 100, and 1000 by 1000 becomes 140 by
        // 140.
        picture->setPixmap(QPixmap::fromImage(preview.scaled(412, previewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        picture->setAlignment(Qt::AlignCenter);
        layout->addWidget(picture);
    }
    m_field->setPlaceholderText(isVideo ? tr("Describe this video") : tr("Describe this image"));
    m_field->setAccessibleName(tr("Description"));
    // The field grows from about three to about eight lines of its own font; longer text scrolls.
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setMinimumHeight(3 * line + 20);
    m_field->setMaximumHeight(8 * line + 20);
    layout->addWidget(m_field);
    auto* help = new QHBoxLayout;
    auto* hint = new QLabel(tr("Say what matters to someone who can't see it."));
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setWordWrap(true);
    help->addWidget(hint, 1);
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    help->addWidget(m_counter);
    layout->addLayout(help);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setAutoDefault(false);
    // Return inside the description starts a new line, as the text field takes the key itself; the
    // default button answers it elsewhere in the sheet.
    m_done->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone(m_field->toPlainText());
        accept();
    });
    connect(m_field, &QPlainTextEdit::textChanged, this, &AltTextSheet::textChanged);
    // Shows the first count, and also cuts an initial text that is already too long.
    textChanged();
    m_field->setFocus();
}

void AltTextSheet::textChanged()
{
    // Removing text below emits textChanged again. The flag makes that inner call return, and the
    // outer one goes on to set the counter.
    if (m_cutting)
        return;
    const QString text = m_field->toPlainText();
    auto [end, count] = charactersWithin(text, limit);
    // The cut is made at the end of the document, wherever the typing took place: a character
    // typed into the middle of a full field pushes out the last one. After the cut the count is
    // known to be the limit, so nothing is counted again.
    if (count > limit) {
        m_cutting = true;
        QTextCursor cursor(m_field->document());
        cursor.setPosition(int(end));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_cutting = false;
        count = limit;
    }
    m_counter->setText(QString::number(count) + u'/' + QString::number(limit));
    // A screen reader gets words instead of the bare "12/500".
    m_counter->setAccessibleName(tr("%1 of %2 characters").arg(count).arg(limit));
}

}  // namespace verrin
