#pragma once

// What an outline's attributes mean wherever outlines are shown: its address
// and its label.

#include "Verrin/loading/outlines/OPML.h"

#include <QString>

#include <optional>

namespace verrin {

// The value of "url", else "htmlUrl", else "xmlUrl", trimmed: the first of
// these that is present decides, so a blank "url" gives no link even when a
// later one is set. None when that is empty or none is present.
std::optional<QString> outlineLink(const OPML::Outline& outline);

// The value of "text", else of "title", as stored; empty when neither exists.
QString outlineText(const OPML::Outline& outline);

// An attribute value as a label to show: its first characters, without HTML
// tags and comments, character references decoded, each run of white space
// one space, trimmed.
QString cleanOutlineText(const QString& value);
// Longer values are cut here before cleaning: a label or description shows
// a few lines, and a megabyte attribute would only cost time.
constexpr qsizetype maxCleanedCharacters = 10000;

}  // namespace verrin
