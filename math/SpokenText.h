#pragma once

// Formulas described in words for speech, in English or in French: a walk
// over the parsed nodes turns each into words of one language's phrases, and
// a final pass tidies spaces and commas.

#include "math/Node.h"

#include <QHash>
#include <QString>
#include <QStringView>

namespace verrin::math {

// One language's phrases. In `root` and in the accent phrases, "%" marks
// where the spoken argument goes. Each set is made once, on first use.
struct Words {
    QString of, from, to, when, over, fraction, endFraction, choose, sub, power, endPower;
    QString squareRoot, cubeRoot, root, endRoot, notWord, row;
    QString (*matrix)(int rows, int columns) = nullptr;
    QHash<QString, QString> powers;      // superscripts with words of their own ("2": squared)
    QHash<QString, QString> symbols;     // by character
    QHash<QString, QString> operators;   // large operators, by character
    QHash<QString, QString> functions;   // by name
    QHash<QString, QString> delimiters;  // by character
    QHash<QString, QString> accents;     // by combining mark

    static const Words& english();
    static const Words& french();
    // French for a language code that begins with "fr" in any case, else English.
    static const Words& forLanguage(QStringView language);
};

// The formula's nodes described in words, tidied.
QString spokenText(const NodeList& nodes, QStringView language);

// The description of a list of nodes, before tidying.
QString speakList(const NodeList& nodes, const Words& words);

// Runs of white space as one space, runs of commas as one, no comma before
// a full stop or a semicolon, no commas or spaces at either end.
QString tidySpokenText(QString text);

}  // namespace verrin::math
