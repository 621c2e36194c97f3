#pragma once

// Reads the bytes of an SVG document into a tree of elements, within limits
// that bound the memory and time any document can take. The general entities
// of an internal DTD subset are expanded here, by our own code, so the XML
// parser never sees a declaration; no external entity or DTD is ever read.

#include "svg/Element.h"

#include <QByteArrayView>
#include <QString>

namespace verrin::svg::XMLReader {

// Bigger documents are refused before anything is decoded.
constexpr qsizetype maxDocumentBytes = 4 * 1024 * 1024;
// Entity expansion may not make the text larger than this (UTF-8 bytes): a
// few nested declarations would otherwise grow into gigabytes.
constexpr qint64 maxExpandedBytes = 1024 * 1024;
// More declarations than this in the internal subset are refused.
constexpr int maxEntities = 64;
// Start tags in one document: a flat list of millions of tiny elements would
// otherwise cost far more memory than its bytes.
constexpr int maxElements = 50'000;
// Elements open at once (the root is the first): every later walk of the tree
// recurses per level.
constexpr int maxDepth = 64;

// The root element of the document in `bytes`, which must be named "svg" (in
// any namespace). Throws SVGError.
Element read(QByteArrayView bytes);

// The document text with its internal DTD subset emptied and the subset's
// general entities expanded everywhere after it; the same text when the
// document declares none. Throws SVGError: `unsupported` for a declaration
// that cannot be expanded (a parameter entity, an external or empty value, a
// value with "&", more than `maxEntities`), `limit` past `maxExpandedBytes`,
// `malformed` for a subset that does not end.
QString expandEntities(QString text);

}  // namespace verrin::svg::XMLReader
