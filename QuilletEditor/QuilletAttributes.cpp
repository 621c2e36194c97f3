/*
 * Defines the accessors of the attribute keys, all generated by one macro: a function looks its
 * key up by name on the first call and hands back the same reference on later ones.
 */
#include "QuilletEditor/QuilletAttributes.h"

namespace verrin {

// The local static is initialised once, even when several threads make the first call together.
// QStringLiteral needs a literal, so `name` cannot be a variable.
#define VERRIN_ATTRIBUTE_KEY(function, name)                                        \
    const AttributeKey& function()                                                  \
    {                                                                               \
        static const AttributeKey& key = AttributeKey::named(QStringLiteral(name)); \
        return key;                                                                 \
    }

namespace QuilletAttributes {
VERRIN_ATTRIBUTE_KEY(decoration, "com.quillet.editor.decoration")
VERRIN_ATTRIBUTE_KEY(quoteDepth, "com.quillet.editor.quoteDepth")
VERRIN_ATTRIBUTE_KEY(codeBlock, "com.quillet.editor.codeBlock")
VERRIN_ATTRIBUTE_KEY(inlineCode, "com.quillet.editor.inlineCode")
VERRIN_ATTRIBUTE_KEY(strong, "com.quillet.editor.strong")
VERRIN_ATTRIBUTE_KEY(lists, "com.quillet.editor.lists")
VERRIN_ATTRIBUTE_KEY(listStarts, "com.quillet.editor.listStarts")
VERRIN_ATTRIBUTE_KEY(link, "com.quillet.editor.link")
VERRIN_ATTRIBUTE_KEY(imageURL, "com.quillet.editor.imageURL")
VERRIN_ATTRIBUTE_KEY(imageAlt, "com.quillet.editor.imageAlt")
VERRIN_ATTRIBUTE_KEY(mention, "com.quillet.editor.mention")
VERRIN_ATTRIBUTE_KEY(rawMarkdownBlock, "com.quillet.editor.rawMarkdownBlock")
VERRIN_ATTRIBUTE_KEY(linkTitle, "com.quillet.editor.linkTitle")
VERRIN_ATTRIBUTE_KEY(imageTitle, "com.quillet.editor.imageTitle")
}  // namespace QuilletAttributes

namespace TextAttribute {
// `link` and `imageURL` exist in both namespaces but are looked up by different names ("link"
// here, "com.quillet.editor.link" above), so a caller has to pick the right namespace.
VERRIN_ATTRIBUTE_KEY(font, "font")
VERRIN_ATTRIBUTE_KEY(foregroundColor, "foregroundColor")
VERRIN_ATTRIBUTE_KEY(backgroundColor, "backgroundColor")
VERRIN_ATTRIBUTE_KEY(paragraphStyle, "paragraphStyle")
VERRIN_ATTRIBUTE_KEY(strikethroughStyle, "strikethroughStyle")
VERRIN_ATTRIBUTE_KEY(underlineStyle, "underlineStyle")
VERRIN_ATTRIBUTE_KEY(presentationIntent, "presentationIntent")
VERRIN_ATTRIBUTE_KEY(inlinePresentationIntent, "inlinePresentationIntent")
VERRIN_ATTRIBUTE_KEY(link, "link")
VERRIN_ATTRIBUTE_KEY(imageURL, "imageURL")
VERRIN_ATTRIBUTE_KEY(inlineIdentity, "inlineIdentity")
}  // namespace TextAttribute

#undef VERRIN_ATTRIBUTE_KEY

}  // namespace verrin
