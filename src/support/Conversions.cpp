/*
 * Converts between numbers and text for cells and settings. Parsing trims the text and narrows it
 * to Latin-1 in LatinNumber, checks it with IsDecimalSyntax, and only then converts it with
 * std::from_chars, which ignores the locale. The Safe and IsNumber functions sit on top of the Try
 * functions. FormatGeneral has fast paths for whole numbers and hundredths before its general path
 * through scientific to_chars.
 */
#include "support/Conversions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/SmallText.h"

namespace nv {
namespace {

// Strict number syntax: [sign] digits [. digits] [(e|E) [sign] digits], with at least one digit in
// the mantissa. std::from_chars alone would also take "inf", "nan" and hex forms.
bool IsDecimalSyntax(std::string_view s, bool allowFraction) {
    // Example: "-.5e3" has a sign, no digit before the point, one after, and exponent digits, so
    // it passes; "1e" and "." fail.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    // An integer takes no point or exponent, so "1.5" fails here.
    if (!allowFraction) return digits > 0 && i == s.size();
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    // digits counts both sides of the point, so ".5" passes and a lone sign or point does not.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

// The Latin-1 bytes of the trimmed text; a non-Latin-1 character becomes '?', which no number
// contains. Short texts (every cell) stay on the stack.
class LatinNumber {
  public:
    explicit LatinNumber(const QString& text) {
        QStringView v = QStringView(text).trimmed();
        // small_ holds at most 63 characters; anything longer goes through toLatin1 into big_.
        if (v.size() >= qsizetype(sizeof small_)) {
            big_ = v.toLatin1().toStdString();
            str_ = big_;
            return;
        }
        for (qsizetype i = 0; i < v.size(); ++i) {
            const char16_t c = v[i].unicode();
            small_[i] = c < 0x100 ? static_cast<char>(c) : '?';
        }
        // str_ points into this object's own buffers, so it is valid only while this LatinNumber
        // lives, and a copy would still point at the original.
        str_ = std::string_view(small_, v.size());
    }
    std::string_view view() const { return str_; }

  private:
    char small_[64];
    std::string big_;
    std::string_view str_;
};

}  // namespace

bool TryStrToInt(const QString& text, int& value) {
    const LatinNumber t(text);
    const std::string_view s = t.view();
    if (!IsDecimalSyntax(s, false)) return false;
    const char* first = s.data();
    // from_chars takes no '+'. The syntax check has already made sure a digit follows, so reading
    // *first is fine.
    if (*first == '+') ++first;
    int v = 0;
    // A value beyond int, such as "3000000000", gives result_out_of_range, and value is left
    // untouched.
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    value = v;
    return true;
}

bool TryStrToFloat(const QString& text, double& value) {
    const LatinNumber t(text);
    const std::string_view s = t.view();
    if (!IsDecimalSyntax(s, true)) return false;
    const char* first = s.data();
    if (*first == '+') ++first;
    double v = 0;
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
    // Overflow such as "1e400" is refused by the error code, and isfinite refuses any infinity
    // that gets past it.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Failure and a real "0" both give 0; use TryStrToInt when the difference matters.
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

QString MinutesSecondsText(int seconds) {
    if (seconds < 0) seconds = 0;
    // Each field is padded to at least two digits: 125 gives "02:05" and 6000 gives "100:00".
    return QString::asprintf("%2.2d:%2.2d", seconds / 60, seconds % 60);
}

QString BoolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Reverses the byte order: 0x11223344 becomes 0x44332211.
std::uint32_t ByteSwap32(std::uint32_t x) {
    return (x >> 24) | ((x >> 8) & 0x0000FF00u) | ((x << 8) & 0x00FF0000u) | (x << 24);
}

bool FormatGeneral(double value, int precision, QString& out) {
    if (!std::isfinite(value)) return false;
    if (value == 0) {
        out = QStringLiteral("0");
        return true;
    }
    // Whole numbers that fit the precision are the common case (levels, seconds, line numbers).
    if (std::fabs(value) < 1e5 && value == std::trunc(value) && precision >= 5) {
        // The bound of 1e5 keeps these to at most five digits, so a precision of 5 or more is
        // always enough: 42.0 gives "42".
        out = NumberText(static_cast<long long>(value));
        return true;
    }
    // Hundredths below 1000 (start and stop times) have at most five digits: written as they are.
    if (std::fabs(value) < 1000 && precision >= 5) {
        // The value is taken only if it round-trips through hundredths. 12.5 gives n=1250 and
        // "12.5"; 0.07 gives n=7 and "0.07"; 1.234 fails the check and falls through.
        const long long n = std::llround(value * 100);
        if (static_cast<double>(n) / 100.0 == value) {
            const long long a = n < 0 ? -n : n;
            char text[16];
            char* p = text;
            if (n < 0) *p++ = '-';
            p = std::to_chars(p, text + sizeof text, a / 100).ptr;
            const int cents = static_cast<int>(a % 100);
            if (cents != 0) {
                *p++ = '.';
                *p++ = static_cast<char>('0' + cents / 10);
                if (cents % 10 != 0) *p++ = static_cast<char>('0' + cents % 10);
            }
            out = QString::fromLatin1(text, p - text);
            return true;
        }
    }
    // Round to the wanted significant digits first: the rounded exponent decides the notation.
    char buf[64];
    // precision-1 digits after the point give precision significant digits. For 1234.567 with
    // precision 5 this is "1.2346e+03", which comes out below as "1234.6".
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    // to_chars writes the exponent as "e+03" or "e-04"; stoi accepts the sign and the leading
    // zero.
    const int exponent = std::stoi(sci.substr(ePos + 1));
    std::string mantissa = sci.substr(0, ePos);
    const bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    // At least one digit is kept, so a mantissa of all zeros still leaves "0".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string result;
    // Fixed notation is used while the rounded exponent is below precision. 123456.7 with
    // precision 5 rounds to exponent 5 and becomes "1.2346E5".
    if (exponent < precision && std::fabs(value) >= 0.00001) {
        if (exponent >= 0) {
            std::string intPart = digits.substr(0, std::min<std::size_t>(digits.size(), exponent + 1));
            // Padding covers integer places that the trimmed digits no longer fill: 150000.4 with
            // precision 6 has digits "15" and gives "150000".
            intPart.append(exponent + 1 - intPart.size(), '0');
            result = intPart;
            if (digits.size() > static_cast<std::size_t>(exponent + 1))
                result += "." + digits.substr(exponent + 1);
        } else {
            // 0.000123456 with precision 5 has exponent -4 and digits "12346", giving
            // "0.00012346".
            result = "0." + std::string(-exponent - 1, '0') + digits;
        }
    } else {
        // One digit before the point, then the rest: 1e20 gives "1E20" and 1.5e-7 gives "1.5E-7".
        result = digits.substr(0, 1);
        if (digits.size() > 1) result += "." + digits.substr(1);
        result += "E" + std::to_string(exponent);
    }
    out = QString::fromStdString((negative ? "-" : "") + result);
    return true;
}

}  // namespace nv
