#include "support/Conversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace nv {
namespace {

// Strict number syntax: [sign] digits [. digits] [(e|E) [sign] digits], with at least one digit in
// the mantissa. std::from_chars alone would also take "inf", "nan" and hex forms.
bool IsDecimalSyntax(const std::string& s, bool allowFraction) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (!allowFraction) return digits > 0 && i == s.size();
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

std::string Trimmed(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

bool TryStrToInt(const QString& text, int& value) {
    std::string s = Trimmed(text);
    if (!IsDecimalSyntax(s, false)) return false;
    const char* first = s.data();
    if (*first == '+') ++first;
    int v = 0;
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    value = v;
    return true;
}

bool TryStrToFloat(const QString& text, double& value) {
    std::string s = Trimmed(text);
    if (!IsDecimalSyntax(s, true)) return false;
    const char* first = s.data();
    if (*first == '+') ++first;
    double v = 0;
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

int StrToIntSafe(const QString& text) {
    int v = 0;
    return TryStrToInt(text, v) ? v : 0;
}

double StrToFloatSafe(const QString& text) {
    double v = 0;
    return TryStrToFloat(text, v) ? v : 0.0;
}

bool IsNumber(const QString& text) {
    double v = 0;
    return TryStrToFloat(text, v);
}

QString BoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

std::uint32_t ByteSwap32(std::uint32_t x) {
    return (x >> 24) | ((x >> 8) & 0x0000FF00u) | ((x << 8) & 0x00FF0000u) | (x << 24);
}

bool FormatGeneral(double value, int precision, QString& out) {
    if (!std::isfinite(value)) return false;
    if (value == 0) {
        out = QStringLiteral("0");
        return true;
    }
    // Round to the wanted significant digits first: the rounded exponent decides the notation.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    std::string sci(buf);
    const auto ePos = sci.find('e');
    const int exponent = std::stoi(sci.substr(ePos + 1));
    std::string mantissa = sci.substr(0, ePos);
    const bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string result;
    if (exponent < precision && std::fabs(value) >= 0.00001) {
        if (exponent >= 0) {
            std::string intPart = digits.substr(0, std::min<std::size_t>(digits.size(), exponent + 1));
            intPart.append(exponent + 1 - intPart.size(), '0');
            result = intPart;
            if (digits.size() > static_cast<std::size_t>(exponent + 1))
                result += "." + digits.substr(exponent + 1);
        } else {
            result = "0." + std::string(-exponent - 1, '0') + digits;
        }
    } else {
        result = digits.substr(0, 1);
        if (digits.size() > 1) result += "." + digits.substr(1);
        result += "E" + std::to_string(exponent);
    }
    out = QString::fromStdString((negative ? "-" : "") + result);
    return true;
}

}  // namespace nv
