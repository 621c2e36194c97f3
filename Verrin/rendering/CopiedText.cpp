#include "Verrin/rendering/CopiedText.h"

#include "Verrin/rendering/BlockDecoration.h"
#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/TextAttributes.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QThread>

namespace verrin {

void CopiedText::appendCopiedText(const QTextBlock& block, const QTextCharFormat& format, QStringView characters)
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    const QVariant attachment = format.property(TextProperty::attachment);
    if (format.objectType() == TextObject::picture) {
        if (const auto picture = attachment.value<std::shared_ptr<const RemoteImageAttachment>>())
            m_text += picture->alt;
        return;
    }
    if (format.objectType() == TextObject::formula) {
        // The pieces of one formula share one source string (copies of a
        // QString share its characters), so the source is given once.
        const auto formula = attachment.value<std::shared_ptr<const MathAttachment>>();
        if (formula && !m_formulas.contains(formula->latex.constData())) {
            m_formulas.insert(formula->latex.constData());
            m_text += MathAttachment::markdown(formula->latex, formula->display);
        }
        return;
    }
    if (format.objectType() != QTextFormat::NoObject || format.boolProperty(TextProperty::mathGap))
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
    m_text += QChar::ParagraphSeparator;
}

QString CopiedText::text() const
{
    QString text = m_text;
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

}  // namespace verrin
