// Mixer commands as text and the bytes of their datagrams.
#include <gtest/gtest.h>

#include <ostream>

#include "remote/mixer/MixerOscText.h"

inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toHex(' ').toStdString() << '"';
}
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace nv {
namespace {

// A byte string literal with its NULs.
template <size_t N>
QByteArray B(const char (&bytes)[N]) {
    return QByteArray(bytes, N - 1);
}

TEST(MixerOscTextTest, WordsOfACommand) {
    struct Case {
        QString command;
        QString address, type, text;
        bool hasType;
        qint32 intValue;
        float floatValue;
    };
    const Case cases[] = {
        {"/ch/05/mix/on ,i 1", "/ch/05/mix/on", "i", "1", true, 1, 0},
        {"/ch/05/mix/on ,i -7", "/ch/05/mix/on", "i", "-7", true, -7, 0},
        {"/a ,i loud", "/a", "i", "loud", true, 0, 0},
        {"/a ,i 2.5", "/a", "i", "2.5", true, 0, 0},
        {"/a ,i", "/a", "i", "", true, 0, 0},
        {"/ch/01/mix/fader ,f 0.75", "/ch/01/mix/fader", "f", "0.75", true, 0, 0.75f},
        {"/a ,f -1e-2", "/a", "f", "-1e-2", true, 0, -0.01f},
        {"/n ,s Vox", "/n", "s", "Vox", true, 0, 0},
        // A quoted word keeps its quotes and its blanks; words after the third are dropped.
        {"/n ,s \"Lead Vox\" more", "/n", "s", "\"Lead Vox\"", true, 0, 0},
        // Without a closing quote the word runs to the end.
        {"/n ,s \"Lead Vox", "/n", "s", "\"Lead Vox", true, 0, 0},
        {"/n ,s \"", "/n", "s", "\"", true, 0, 0},
        {"/n ,s a b", "/n", "s", "a", true, 0, 0},
        // Two blanks make an empty word: here the type.
        {"/a  ,i 1", "/a", "", ",i", false, 0, 0},
        {"/xremote", "/xremote", "", "", false, 0, 0},
        {"/a ,", "/a", "", "", false, 0, 0},
        {"/a ,T", "/a", "T", "", true, 0, 0},
        {"/a i 5", "/a", "i", "5", true, 5, 0},
        {"ch/01 ,i 1", "", "", "", false, 0, 0},
        {"", "", "", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const MixerOscMessage m = StrToOsc(c.command);
        EXPECT_EQ(m.address, c.address);
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.hasType, c.hasType);
        EXPECT_EQ(m.intValue, c.intValue);
        EXPECT_FLOAT_EQ(m.floatValue, c.floatValue);
        EXPECT_TRUE(m.error.isEmpty()) << m.error.toStdString();
    }
}

TEST(MixerOscTextTest, AFloatThatIsNoNumberIsAnError) {
    for (const char* command :
         {"/a ,f loud", "/a ,f", "/a ,f 0,75", "/a ,f \"0.5\"", "/a ,f inf", "/a ,f nan", "/a ,f 1e300"}) {
        SCOPED_TRACE(command);
        const MixerOscMessage m = StrToOsc(QString::fromLatin1(command));
        EXPECT_FALSE(m.error.isEmpty());
        EXPECT_TRUE(m.error.contains(m.text)) << m.error.toStdString();
    }
}

TEST(MixerOscTextTest, DatagramBytes) {
    struct Case {
        QString command;
        QByteArray bytes;
    };
    const Case cases[] = {
        // The address is followed by 1 to 4 NULs; no type gives an empty type tag.
        {"/", B("/\0\0\0,\0\0\0")},
        {"/a", B("/a\0\0,\0\0\0")},
        {"/ab", B("/ab\0,\0\0\0")},
        {"/abc", B("/abc\0\0\0\0,\0\0\0")},
        {"/ch/05/mix/on ,i 1", B("/ch/05/mix/on\0\0\0,i\0\0\0\0\0\x01")},
        {"/a ,i -2", B("/a\0\0,i\0\0\xff\xff\xff\xfe")},
        {"/a ,i 305419896", B("/a\0\0,i\0\0\x12\x34\x56\x78")},
        {"/ch/01/mix/fader ,f 0.75", B("/ch/01/mix/fader\0\0\0\0,f\0\0\x3f\x40\0\0")},
        {"/a ,f -2", B("/a\0\0,f\0\0\xc0\0\0\0")},
        {"/n ,s \"Lead Vox\"", B("/n\0\0,s\0\0\"Lead Vox\"\0\0")},
        {"/n ,s abc", B("/n\0\0,s\0\0abc\0")},
        {"/n ,s abcd", B("/n\0\0,s\0\0abcd\0\0\0\0")},
        {"/n ,s", B("/n\0\0,s\0\0\0\0\0\0")},
        // One byte per character, in Windows-1252.
        {QString::fromUtf8("/n ,s caf\u00e9 \u20ac"), B("/n\0\0,s\0\0caf\xe9\0\0\0\0")},
        // Any other type: nothing after the address.
        {"/a ,x 5", B("/a\0\0")},
        {"/a ,ii 5", B("/a\0\0")},
        {"no address", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        EXPECT_EQ(MixerOscDatagram(StrToOsc(c.command)), c.bytes);
    }
}

}  // namespace
}  // namespace nv
