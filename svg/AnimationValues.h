#pragma once

// The text arithmetic of animation values: a value split into its numbers and
// the text between them, interpolated, added and measured. Colours of the
// colour attributes are read as colours and written as "rgb(R,G,B)"; every
// other number is written as "%.6g".

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace verrin::svg {

// Numbers taken from one value text; the rest stays text of the last piece.
constexpr qsizetype maxTemplateNumbers = 100'000;

struct NumberTemplate {
    std::vector<QString> pieces;  // one more than numbers
    std::vector<double> numbers;

    QString written() const;
    bool hasSameShape(const NumberTemplate& other) const;
};

// The whole text as one floating-point number in the C library's syntax
// (hexadecimal, "inf" and "nan" included), or none.
std::optional<double> strictNumber(QStringView text);

NumberTemplate numberTemplate(QStringView text);

// Every number of the text's template set to `number`.
QString replacingNumbers(QStringView text, double number);

// The value `fraction` of the way from `from` to `to`, or none when they do
// not combine (different shapes; a colour attribute whose values are not
// both colours).
std::optional<QString> interpolate(QStringView from, QStringView to, QStringView attribute, double fraction);

// `from` plus `times` × `by`, or none when they do not combine.
std::optional<QString> sum(QStringView from, QStringView by, double times);

// How far apart two values are, for paced timing.
double distance(QStringView from, QStringView to, QStringView attribute);

}  // namespace verrin::svg
