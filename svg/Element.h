#pragma once

// One element of an SVG picture's tree. An Element is a cheap handle to an
// immutable node: copies share the node, its attributes and its subtree, so a
// tree can be passed around, indexed by id and listed as ancestors without
// copying anything.

#include "svg/Attributes.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace verrin::svg {

class Element {
public:
    // One entry of an element's content: a run of character data, or the
    // position of a child in `children()`.
    struct Content {
        QString text;
        int child = -1;
        bool isText() const { return child < 0; }
        bool operator==(const Content& other) const = default;
    };

    struct Data {
        QString name;  // the local name, without a namespace prefix
        Attributes attributes;
        std::vector<Element> children;
        std::vector<Content> content;
        int index = 0;   // position among the parent's children; 0 for the root
        int serial = 0;  // number of the start tag in document order, from 1
        Attributes animated;       // attribute values of one animation frame
        Attributes animatedStyle;  // style property values of one animation frame
    };

    Element();
    explicit Element(Data data);

    const QString& name() const { return m_data->name; }
    const Attributes& attributes() const { return m_data->attributes; }
    const std::vector<Element>& children() const { return m_data->children; }
    const std::vector<Content>& content() const { return m_data->content; }
    int index() const { return m_data->index; }
    int serial() const { return m_data->serial; }
    const Attributes& animated() const { return m_data->animated; }
    const Attributes& animatedStyle() const { return m_data->animatedStyle; }
    const Data& data() const { return *m_data; }

    // The animated value of `name` when a frame holds one, else the
    // document's value. Every attribute read of the engine goes through here.
    std::optional<QString> attribute(QStringView name) const;

    // The element's own text runs joined, without the text of its children.
    QString text() const;
    // UTF-8 bytes of all text in the element and its descendants.
    qint64 textByteCount() const;

    // The same node: one element, not two equal ones.
    bool isSameNode(const Element& other) const { return m_data == other.m_data; }

private:
    std::shared_ptr<const Data> m_data;
};

}  // namespace verrin::svg
