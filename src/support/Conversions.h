#pragma once
// Lenient conversions for cue cells and settings. Cells hold text; empty or malformed text reads
// as 0 and nothing here ever throws. Numbers always use "." as decimal separator, whatever the
// locale of the machine.
#include <QString>
#include <cstdint>

namespace nv {

// 0 for empty text or text that is not a whole decimal number in the 32-bit range. Leading and
// trailing blanks are allowed; "1.5" is not an integer and gives 0.
int StrToIntSafe(const QString& text);

// 0 for empty text or text that is not a finite decimal number ("1.5", "-2", "3e4", ".5").
double StrToFloatSafe(const QString& text);

// True when StrToFloatSafe would accept the text as a number.
bool IsNumber(const QString& text);

// Parses like StrToFloatSafe but reports failure instead of giving 0.
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToInt(const QString& text, int& value);

QString BoolText(bool b);  // "True" / "False"

// Whole seconds as "mm:ss" (minutes not limited to two digits); negative counts as 0.
QString MinutesSecondsText(int seconds);

std::uint32_t ByteSwap32(std::uint32_t x);

// The shortest text with at most `precision` significant digits: fixed notation while the value
// has at most `precision` digits before the point and is at least 0.00001 in magnitude, otherwise
// scientific with an "E" and no plus sign ("1E20", "1.5E-7"). Trailing zeros are dropped.
// Returns false (and leaves `out` alone) for NaN and infinities, which have no such text.
bool FormatGeneral(double value, int precision, QString& out);

}  // namespace nv
