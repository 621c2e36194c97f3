#pragma once

// A page's leading block of metadata fields: a "---" block of "key: value"
// lines or a "+++" block of "key = value" lines. One level of nesting under a
// "---" key with an empty value is kept under "parent.child".

#include <QMap>
#include <QString>
#include <QStringView>

namespace verrin::FrontMatter {

using Fields = QMap<QString, QString>;

struct Split {
    Fields fields;     // empty when the page has no front matter
    QStringView body;  // a view into the given text, never holding a byte order mark
};

// Never fails: a block that is not closed is no front matter, and the whole
// text (less a byte order mark) is the body.
Split splitFrontMatter(QStringView text);

}  // namespace verrin::FrontMatter

namespace verrin {
using FrontMatter::splitFrontMatter;
}
