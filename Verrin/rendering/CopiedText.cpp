/*
 * Walks the runs of a selection and builds its plain copy. copiedText() goes through the blocks
 * from `from` to `to`, clips each fragment to the selection and hands it to appendCopiedText, with
 * appendParagraphBreak between blocks. Separators stay in m_text until text() turns them into line
 * feeds. Whether a formula's source was already given depends on the run before it, so runs must
 * arrive in document order.
 */
#include "Verrin/rendering/CopiedText.h"

#include "Verrin/rendering/BlockDecoration.h"
#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/TextAttributes.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <algorithm>

namespace verrin {

void CopiedText::appendCopiedText(const QTextBlock& block, const QTextCharFormat& format, QStringView characters)
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    if (format.boolProperty(TextProperty::mathGap))
        return;
    // A formula's source is given at its first piece, or at the first piece
    // the copy holds. Formulas a page writes alike share their pieces, so
    // that each character of a run may be one more of them.
    const QVariant attachment = format.property(TextProperty::attachment);
    const auto formula = format.objectType() == TextObject::formula
        ? attachment.value<std::shared_ptr<const MathAttachment>>()
        : nullptr;
    // Later pieces are known by the address of the formula's source, so it takes pieces that share
    // one string. m_formulaSource is a bare pointer kept for this comparison and is not read
    // through.
    const bool formulaGoesOn = formula && formula->laterPiece && m_formulaSource == formula->latex.constData();
    m_formulaSource = formula ? formula->latex.constData() : nullptr;
    // A run of three characters that goes on with a formula adds its source twice, for the
    // characters after the first; one that begins a formula adds it three times.
    if (formula)
        for (qsizetype i = formulaGoesOn ? 1 : 0; i < characters.size(); ++i)
            m_text += MathAttachment::markdown(formula->latex, formula->display);
    if (format.objectType() == TextObject::picture) {
        if (const auto picture = attachment.value<std::shared_ptr<const RemoteImageAttachment>>())
            m_text += picture->alt;
        return;
    }
    if (format.objectType() != QTextFormat::NoObject)
        return;
    QString text = characters.toString();
    if (tableRow(block))
        text.replace(QChar::LineSeparator, u'\t');
    // A rule paragraph holds one zero-width space; elsewhere it is kept.
    const BlockDecoration* decoration = blockDecoration(block);
    if (decoration && std::holds_alternative<BlockDecoration::Rule>(decoration->kind))
        text.replace(QChar(0x200B), QStringLiteral("---"));
    m_text += text;
}

void CopiedText::appendParagraphBreak()
{
    m_formulaSource = nullptr;
    m_text += QChar::ParagraphSeparator;
}

QString CopiedText::text() const
{
    QString text = m_text;
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString copiedText(const QTextDocument& document, int from, int to)
{
    // The last position allowed is characterCount() - 1, as the count includes the separator after
    // the last paragraph.
    if (from < 0 || to > document.characterCount() - 1 || from > to)
        return {};
    CopiedText copy;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        // A selection that starts at a block's first character gets no break before it.
        if (block.position() > from)
            copy.appendParagraphBreak();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (start < end)
                copy.appendCopiedText(block, fragment.charFormat(),
                                      QStringView(fragment.text()).sliced(start - fragment.position(), end - start));
        }
    }
    return copy.text();
}

}  // namespace verrin
