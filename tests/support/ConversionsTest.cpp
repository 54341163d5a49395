/*
 * Table-driven checks of the text and number helpers: strict whole-number and decimal parsing that
 * gives zero for any rejected text, general formatting to five significant digits that refuses NaN
 * and infinity instead of writing them, and output that ignores both the C and the Qt locale. The
 * locale test changes process-wide settings and sets them back at its end.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "support/Conversions.h"

namespace nv {
namespace {

// Surrounding blanks and one leading sign are accepted; a fraction, an exponent, trailing letters
// or a value outside int all give 0. "2147483648" is one past the int maximum, so it reads as 0,
// while "-2147483648" is exactly the minimum and is kept.
TEST(ConversionsTest, StrToIntSafeGivesZeroForAnythingButAWholeNumber) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"1.5", 0},
        {"5", 5},
        {"-12", -12},
        {"+7", 7},
        {" 42 ", 42},
        {"1e3", 0},
        {"12abc", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},  // out of range
        {"-2147483648", std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToIntSafe(QString::fromLatin1(c.text)), c.expected);
    }
}

// Each case checks both functions, so a text IsNumber rejects must also parse to 0. "1e999" is
// well formed but overflows to infinity and is refused; "5." is a number, while a lone "." has no
// digits.
TEST(ConversionsTest, StrToFloatSafeAndIsNumberAcceptOnlyDecimalNumbers) {
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"5", true, 5},       {"2.25", true, 2.25},    {"-0.5", true, -0.5}, {".5", true, 0.5},
        {"3e4", true, 30000}, {"1.5E-2", true, 0.015}, {"S5", false, 0},     {"", false, 0},
        {"1,5", false, 0},    {"nan", false, 0},       {"inf", false, 0},    {"0x10", false, 0},
        {"1e999", false, 0},  // not finite
        {".", false, 0},      {"5.", true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsNumber(QString::fromLatin1(c.text)), c.number);
        EXPECT_DOUBLE_EQ(StrToFloatSafe(QString::fromLatin1(c.text)), c.value);
    }
}

// A machine set to German writes "1,5"; cue cells and settings still use ".".
TEST(ConversionsTest, TheDecimalPointIsADotWhateverTheLocale) {
    const QLocale previousDefault;
    // Copied into a std::string because the pointer setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Locale names differ between systems, so the first installed one wins; if none is installed,
    // only the Qt default is German.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, name)) break;

    EXPECT_DOUBLE_EQ(StrToFloatSafe(QStringLiteral("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatSafe(QStringLiteral("1,5")), 0.0);
    QString text;
    ASSERT_TRUE(FormatGeneral(12.5, 5, text));
    EXPECT_EQ(text, QStringLiteral("12.5"));

    std::setlocale(LC_ALL, previousC.c_str());
    QLocale::setDefault(previousDefault);
}

// Plain notation is used from 0.0001 up to 99999; outside that the exponent form takes over, with
// a capital E and no plus sign or padding. 99999.5 rounds to 100000, which needs six digits, so it
// becomes 1E5.
TEST(ConversionsTest, FormatGeneralKeepsFiveSignificantDigits) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {12.5, "12.5"},        {0, "0"},           {100000, "1E5"},
        {99999, "99999"},      {0.000001, "1E-6"}, {1.23456, "1.2346"},
        {-1.23456, "-1.2346"}, {0.0001, "0.0001"}, {99999.5, "1E5"},  // rounding carries into a sixth digit
        {0.5, "0.5"},          {1e20, "1E20"},     {1.5e-7, "1.5E-7"},
        {-250, "-250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QString text;
        ASSERT_TRUE(FormatGeneral(c.value, 5, text));
        EXPECT_EQ(text, QString::fromLatin1(c.expected));
    }
}

// Start and stop times are hundredths: every one of them below 1000 reads as the general format of
// five significant digits does (Qt's own formatting as the reference).
TEST(ConversionsTest, FormatGeneralWritesHundredthsAsTheyAre) {
    // Every hundredth from -999.99 to 999.99 has at most five significant digits, so the output
    // must match Qt's 'g' format exactly.
    for (long long n = -99999; n <= 99999; ++n) {
        const double v = static_cast<double>(n) / 100.0;
        QString text;
        ASSERT_TRUE(FormatGeneral(v, 5, text));
        ASSERT_EQ(text, QString::number(v, 'g', 5)) << n;
    }
    // A float widened to double, such as 1.1f, is not exactly 1.1, yet it must still round to the
    // short text.
    for (const float f : {1.1f, 12.34f, 0.07f}) {
        QString text;
        ASSERT_TRUE(FormatGeneral(f, 5, text));
        EXPECT_EQ(text, QString::number(static_cast<double>(f), 'g', 5)) << f;
    }
}

TEST(ConversionsTest, FormatGeneralRefusesValuesWithoutAText) {
    for (const double v :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        // Seeded so the test can see that a refused value leaves the caller's text untouched.
        QString text = QStringLiteral("unchanged");
        EXPECT_FALSE(FormatGeneral(v, 5, text));
        EXPECT_EQ(text, QStringLiteral("unchanged"));
    }
}

TEST(ConversionsTest, BoolTextAndByteSwap) {
    EXPECT_EQ(BoolText(true), QStringLiteral("True"));
    EXPECT_EQ(BoolText(false), QStringLiteral("False"));
    EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(ByteSwap32(0x000000FFu), 0xFF000000u);
}

}  // namespace
}  // namespace nv
