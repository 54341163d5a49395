/*
 * Checks the conversion between QString and Windows-1252 bytes in both directions. Single
 * characters and mixed text map to their code page bytes and back. Each of the 256 byte values
 * reads as exactly one character and writes back unchanged. Characters the code page lacks write
 * as a question mark.
 */
#include <gtest/gtest.h>

#include "support/Win1252.h"

namespace nv {
namespace {

TEST(Win1252Test, RoundTripsTheCharactersOfTheCodePage) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("\u20AC"), "\x80"},  // €
        {QStringLiteral("\u0153"), "\x9c"},  // œ
        {QStringLiteral("\u0178"), "\x9f"},  // Ÿ
        {QStringLiteral("\u00E9"), "\xe9"},  // é
        {QStringLiteral("Caf\u00E9 \u2013 \u201CS\u00E9ance\u201D"),
         "Caf\xe9 \x96 \x93S\xe9"
         "ance\x94"},
        {QStringLiteral("plain ASCII 123"), "plain ASCII 123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ToAnsi(c.text), c.bytes);
        EXPECT_EQ(FromAnsi(c.bytes), c.text);
    }
}

TEST(Win1252Test, EveryByteReadsAsOneCharacterAndWritesBack) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromAnsi(all);
    EXPECT_EQ(text.size(), 256);
    // Getting all 256 bytes back shows that the mapping is one-to-one over the whole byte range.
    EXPECT_EQ(ToAnsi(text), all);
}

TEST(Win1252Test, CharactersOutsideTheCodePageBecomeAQuestionMark) {
    EXPECT_EQ(ToAnsi(QStringLiteral("a\u2192b")), QByteArray("a?b"));     // →
    EXPECT_EQ(ToAnsi(QStringLiteral("\u6F22\u5B57")), QByteArray("??"));  // two CJK characters
    // The emoji is one code point but two UTF-16 units in a QString, and it still gives a single
    // '?'.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("x\xF0\x9F\x8E\xAD"
                                       "y")),
              QByteArray("x?y"));  // one emoji
}

}  // namespace
}  // namespace nv
