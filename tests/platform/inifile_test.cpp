/*
 * Checks how IniFile parses, looks up, changes and writes back text, all in memory from literal
 * bytes. FromText keeps enough of the input for ToText to return it unchanged, and a write or
 * erase may alter just the lines it concerns. Lookups ignore letter case and blanks around names
 * and take the first match. The write tests therefore compare the whole text, then parse it again
 * to see that the object and its text agree.
 */
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


#include <string>
#include <vector>

using gaugeloft::platform::IniFile;

namespace {

// gtest prints std::string as readable text in a failure message. This overload converts to UTF-8,
// the next one copies the bytes as they are.
std::string Str(const QString& s)
{
    return s.toStdString();
}

std::string Str(const QByteArray& b)
{
    return b.toStdString();
}

// The explicit size keeps NUL bytes, where a plain C string would end at the first one.
QByteArray Bytes(const char* text, size_t size)
{
    return QByteArray(text, qsizetype(size));
}

// A file with a bit of everything the reader has to get right.
const QByteArray kSample = QByteArrayLiteral(
    "top=before any section\n"
    "[Gauges]\n"
    "Width = 3 \n"
    " Title =\t CPU load\t\n"
    ";hidden=1\n"
    "#hidden2=1\n"
    "=orphan\n"
    "[broken\n"
    "Width=99\n"
    "[ \xC3\x84rger ]\n"
    "Gr\xC3\xB6\xC3\x9F" "e=gro\xC3\x9F\n"
    "[gauges]\n"
    "Extra=1\n"
    "[Empty]\n"
    "blank=\n");

TEST(IniFile, ReadsStringsAndDefaults)
{
    // The Width=99 below "[broken" still belongs to [Gauges], since that line opens no section. It
    // is then hidden by the earlier Width = 3, which is why "Gauges" gives 3 and "broken" gives
    // nothing.
    const IniFile ini = IniFile::FromText(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        { "Gauges", "Width", "3" },
        { "GAUGES", " width\t", "3" },         // case and blanks do not matter; first entry wins
        { "gauges", "title", "CPU load" },     // value trimmed of spaces and tabs
        { "\xC3\x84RGER", "GR\xC3\x96\xC3\x9F" "E", "gro\xC3\x9F" }, // non-ASCII letter case
        { "Empty", "blank", "" },
        { "Gauges", "Extra", "<default>" },    // only the first [gauges] counts
        { "Gauges", "hidden", "<default>" },
        { "Gauges", ";hidden", "<default>" },  // comments are not entries
        { "Gauges", "#hidden2", "<default>" },
        { "Gauges", "", "<default>" },         // "=orphan" is not an entry
        { "", "top", "<default>" },            // lines before any section belong to none
        { "broken", "Width", "<default>" },    // "[broken" is not a header
        { "Empty", "none", "<default>" },
        { "Missing", "Width", "<default>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        EXPECT_EQ(Str(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                     QStringLiteral("<default>"))),
                  c.expected);
        // The marker text tells a missing key from an empty one: "blank=" reads as "" and HasKey
        // is true, while "none" gives the marker and HasKey is false.
        EXPECT_EQ(ini.HasKey(QString::fromUtf8(c.section), QString::fromUtf8(c.key)),
                  std::string(c.expected) != "<default>");
    }
    EXPECT_TRUE(ini.HasSection(QStringLiteral(" gauges ")));
    EXPECT_TRUE(ini.HasSection(QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.HasSection(QStringLiteral("broken")));
    // Lines before the first header form no section, not even one with an empty name.
    EXPECT_FALSE(ini.HasSection(QString()));
    EXPECT_FALSE(IniFile().HasSection(QStringLiteral("Gauges")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Missing"), QStringLiteral("x"), -7), -7);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Gauges"), QStringLiteral("nothing"), true));
}

TEST(IniFile, ReadsIntegersAndBooleans)
{
    // A value is a number when all of it, blanks around it aside, is an optional sign with decimal
    // digits that fit a 32-bit int, or 0x with hex digits of at most 32 bits. Hex is taken as a
    // bit pattern, so 0xFFFFFFFF is -1, and it takes no sign: "-0x1" gives the default. Out of
    // range numbers also give the default and are not clamped.
    struct Case {
        const char* value;
        int integer;  // with the default 42
        bool boolean; // with the default true
    };
    // The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an int, and the
    // minus sign is applied only after the literal has its type.
    const Case cases[] = {
        { "12", 12, true },
        { "-3", -3, true },
        { "+4", 4, true },
        { "0", 0, false },
        { "1", 1, true },
        { "2", 2, true },
        { "x", 42, true },
        { "007", 7, true },
        { "0x1F", 31, true },
        { "0XfF", 255, true },
        { "0xFFFFFFFF", -1, true },
        { "0x80000000", -2147483647 - 1, true },
        { "0x00000000", 0, false },
        { "0x123456789", 42, true },
        { "0x", 42, true },
        { "0xG", 42, true },
        { "-0x1", 42, true },
        { "12abc", 42, true },
        { "1.5", 42, true },
        { "", 42, true },
        { " 7 ", 7, true },
        { "- 7", 42, true },
        { "+", 42, true },
        { "2147483647", 2147483647, true },
        { "-2147483648", -2147483647 - 1, true },
        { "2147483648", 42, true },
        { "99999999999", 42, true },
        { "-99999999999999999999999", 42, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        const IniFile ini = IniFile::FromText(QByteArray("[S]\nk=") + c.value + "\n");
        // No value in the table is the number 42, so an integer of 42 shows that the default was
        // used. The last check relies on this: "x" gives 42 and must read as false there, while
        // "-3" stays true.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), 42), c.integer);
        EXPECT_EQ(ini.ReadBool(QStringLiteral("S"), QStringLiteral("k"), true), c.boolean);
        // The default only shows through when the value is not a number.
        EXPECT_EQ(ini.ReadBool(QStringLiteral("S"), QStringLiteral("k"), false),
                  c.integer == 42 ? false : c.boolean);
    }
}

TEST(IniFile, CutsLongStrings)
{
    for (const int length : { 2046, 2047, 2048, 5000 }) {
        SCOPED_TRACE(length);
        const QByteArray value(length, 'v');
        // The blanks around the value must not count towards the limit, or a value of exactly the
        // greatest length would come back shorter.
        const IniFile ini = IniFile::FromText("[S]\nk=  " + value + "  \n");
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), {}).size(),
                  std::min(length, IniFile::kMaxStringLength));
    }
    // Never half of a surrogate pair.
    QByteArray value(IniFile::kMaxStringLength - 1, 'v');
    value += "\xF0\x9F\x98\x80"; // U+1F600: two UTF-16 units, the second beyond the limit
    const IniFile ini = IniFile::FromText("[S]\nk=" + value);
    // Cutting right at the limit would leave a lone high surrogate, so the whole character goes
    // and the result is one unit short of the limit.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), {}).size(), IniFile::kMaxStringLength - 1);
}

// The arguments of one WriteString call.
struct Write {
    QString section;
    QString key;
    QString value;
};

// The writes run in order on one IniFile, and expected is its whole text after the last of them.
// Equal input and expected mean that every write of the case is refused.
struct WriteCase {
    const char* name;
    QByteArray input;
    std::vector<Write> writes;
    QByteArray expected;
};

TEST(IniFile, WritesKeepTheRestOfTheFile)
{
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    // QString::fromUtf8() would drop a leading byte order mark.
    const auto bom = [](const char* text) { return QChar(0xFEFF) + QString::fromUtf8(text); };
    // A replaced value keeps the text before it and loses the blanks after it: " Key = old "
    // becomes " Key = new". A new key goes below the last entry, so a blank line and comment ahead
    // of the next header stay with that header; without entries it goes right below its own
    // header. New names are trimmed, but a value is stored with its blanks. Added lines use the
    // first line break found in the file, or a plain newline if there is none, even where later
    // lines differ.
    const WriteCase cases[] = {
        { "replace in place, key spelling and blanks kept",
          "[A]\nx=1\n Key = old \ny=2\n",
          { { s("a"), s("KEY"), s("new") } },
          "[A]\nx=1\n Key = new\ny=2\n" },
        { "append after the last entry, before what trails the section",
          "[A]\nx=1\n\n; about B\n[B]\nz=1\n",
          { { s("A"), s("y"), s("2") } },
          "[A]\nx=1\ny=2\n\n; about B\n[B]\nz=1\n" },
        { "append to a section without entries",
          "[A]\n; note\n[B]\n",
          { { s("A"), s("y"), s("2") }, { s("B"), s("z"), s("3") } },
          "[A]\ny=2\n; note\n[B]\nz=3\n" },
        { "append to the last line of a file without a final line break",
          "[A]\nx=1",
          { { s("A"), s("y"), s("2") } },
          "[A]\nx=1\ny=2\n" },
        { "new sections at the end",
          "[A]\nx=1\n",
          { { s("B"), s("k"), s("v") }, { s(" C "), s(" k "), s(" v ") } },
          "[A]\nx=1\n[B]\nk=v\n[C]\nk= v \n" },
        { "new section after a file without a final line break",
          "; only a comment",
          { { s("B"), s("k"), s("v") } },
          "; only a comment\n[B]\nk=v\n" },
        { "new section in an empty file",
          "",
          { { s("B"), s("k"), s("v") } },
          "[B]\nk=v\n" },
        { "the first of duplicate sections and keys is written",
          "[A]\nk=1\nk=2\n[a]\nk=3\nj=4\n",
          { { s("A"), s("K"), s("9") }, { s("A"), s("j"), s("5") } },
          "[A]\nk=9\nk=2\nj=5\n[a]\nk=3\nj=4\n" },
        { "line breaks in values become spaces",
          "[A]\nk=1\n",
          { { s("A"), s("k"), s("a\r\nb\nc\rd") } },
          "[A]\nk=a  b c d\n" },
        { "CRLF file stays CRLF",
          "[A]\r\nx=1\r\n",
          { { s("A"), s("x"), s("2") }, { s("A"), s("y"), s("3") }, { s("B"), s("k"), s("v") } },
          "[A]\r\nx=2\r\ny=3\r\n[B]\r\nk=v\r\n" },
        { "the first line break sets the style",
          "; c\n[A]\r\nx=1",
          { { s("A"), s("y"), s("2") } },
          "; c\n[A]\r\nx=1\ny=2\n" },
        { "CRLF file without a final line break",
          "[A]\r\nx=1",
          { { s("B"), s("k"), s("v") } },
          "[A]\r\nx=1\r\n[B]\r\nk=v\r\n" },
        { "BOM kept",
          "\xEF\xBB\xBF[A]\nx=1\n",
          { { s("A"), s("x"), s("2") } },
          "\xEF\xBB\xBF[A]\nx=2\n" },
        { "BOM alone",
          "\xEF\xBB\xBF",
          { { s("B"), s("k"), s("v") } },
          "\xEF\xBB\xBF[B]\nk=v\n" },
        { "a leading U+FEFF belongs to names and values",
          "[A]\n\xEF\xBB\xBF[k=1\n",
          { { s("A"), bom("[k"), bom("v") }, { bom("B"), bom("j"), s("w") } },
          "[A]\n\xEF\xBB\xBF[k=\xEF\xBB\xBFv\n[\xEF\xBB\xBF" "B]\n\xEF\xBB\xBFj=w\n" },
        { "unknown lines kept byte for byte",
          "\xFF\xFE junk\n[A]\n; comment=1\n\xC3\x28 bad=\xE2\x82\n no equals\n=orphan\n[unclosed\n  # x=3\nx=1\n\t\n[B]",
          { { s("A"), s("x"), s("2") }, { s("A"), s("n"), s("3") }, { s("B"), s("m"), s("4") } },
          "\xFF\xFE junk\n[A]\n; comment=1\n\xC3\x28 bad=\xE2\x82\n no equals\n=orphan\n[unclosed\n  # x=3\nx=2\nn=3\n\t\n[B]\nm=4\n" },
        { "names that could not be read back are not written",
          "[A]\nx=1",
          { { s("A"), s(""), s("v") }, { s("A"), s(" \t"), s("v") }, { s("A"), s("a=b"), s("v") },
            { s("A"), s("a\nb"), s("v") }, { s("A"), s(";k"), s("v") }, { s("A"), s("#k"), s("v") },
            { s("A"), s("[k"), s("v") }, { s("a]b"), s("k"), s("v") }, { s("a\nb"), s("k"), s("v") } },
          "[A]\nx=1" },
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini = IniFile::FromText(c.input);
        for (const Write& w : c.writes)
            ini.WriteString(w.section, w.key, w.value);
        const QByteArray text = ini.ToText();
        EXPECT_EQ(Str(text), Str(c.expected));
        // Parsing the result and writing it again must change nothing, otherwise a file would
        // drift with each load and save.
        const IniFile again = IniFile::FromText(text);
        EXPECT_EQ(Str(again.ToText()), Str(text));
        // Reading after all the writes works because no case that changes the text writes the same
        // key of a section twice. The object and its parsed copy are both asked, so positions gone
        // stale after an insertion would show.
        for (const Write& w : c.writes) {
            // The names in that case are ones a reader would take for something else: empty or
            // blank, holding "=" or a line break, or starting like a comment or header. A section
            // name with "]" would end early.
            if (c.input == c.expected)
                break; // nothing written
            // The file keeps the blanks around a value but reading trims them: " v " is stored as
            // "k= v " and read as "v". CR and LF each turn into one space, so "a\r\nb" has two in
            // the middle.
            QString expected = w.value;
            expected.replace(u'\r', u' ').replace(u'\n', u' ');
            expected = expected.trimmed();
            EXPECT_EQ(Str(ini.ReadString(w.section, w.key, {})), Str(expected)) << Str(w.key);
            EXPECT_EQ(Str(again.ReadString(w.section, w.key, {})), Str(expected)) << Str(w.key);
        }
    }
}

TEST(IniFile, WritesIntegersAndBooleans)
{
    // An object made without any text starts out empty; the first write creates the section and
    // plain newlines are used.
    IniFile ini;
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("min"), -2147483647 - 1);
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("n"), 42);
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("yes"), true);
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("no"), false);
    EXPECT_EQ(Str(ini.ToText()), "[S]\nmin=-2147483648\nn=42\nyes=1\nno=0\n");
    // Reads back the smallest int, whose digits without the sign would not fit an int.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("MIN"), 0), -2147483647 - 1);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("s"), QStringLiteral("yes"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("s"), QStringLiteral("no"), true));
}

TEST(IniFile, RoundTripsAnyBytes)
{
    // Holds NUL, both line break characters and bytes that are not valid UTF-8, so keeping it
    // intact rules out storing lines merely as decoded text.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    const char withNuls[] = "[A\0B]\nk\0=v\0w\n\0\n[A]\nk=1";
    // Covers mixed and lone line breaks, half a byte order mark and two in a row, names and values
    // with odd brackets, and large inputs: a value of 1 MiB, 65536 empty lines and a line of 65536
    // opening brackets.
    const QByteArray inputs[] = {
        "",
        "\n",
        "\r\n",
        "\r",
        "\n\r\n\r\r\n\n",
        "[",
        "]",
        "=",
        "[]",
        "[]\n=x\n",
        "\xEF\xBB\xBF",
        "\xEF\xBB",
        "\xEF\xBB\xBF\xEF\xBB\xBF[A]\n",
        "\xEF\xBB\xBF\r\n [Win] \r\n Key = Value \r\n\r\n;end",
        "[A]\nx=1\r\n\ty=2\r\r\nz=3\r",
        "[A] trailing text\n[B]]\nk==v==\n",
        Bytes(withNuls, sizeof withNuls - 1),
        everyByte,
        everyByte + everyByte + "\n[" + everyByte,
        "[A]\nk=" + QByteArray(1 << 20, 'x'),
        QByteArray(1 << 16, '\n'),
        QByteArray(1 << 16, '['),
    };
    for (const QByteArray& input : inputs) {
        // The first 40 bytes as hex keep the message short for the large inputs and readable for
        // the binary ones.
        SCOPED_TRACE(Str(input.left(40).toHex()));
        const IniFile ini = IniFile::FromText(input);
        EXPECT_EQ(ini.ToText(), input);
        // The results do not matter; the reads just have to get through such input without
        // failing.
        ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), {});
        ini.ReadInteger(QStringLiteral("A"), QStringLiteral("x"), 0);
    }
    // A NUL is an ordinary character in names and values. "A\0B" and "A" are two sections, so k of
    // [A] is 1; the lengths 3 and 2 keep the NULs in the lookup names.
    const IniFile ini = IniFile::FromText(Bytes(withNuls, sizeof withNuls - 1));
    EXPECT_EQ(Str(ini.ReadString(QString::fromUtf8("A\0B", 3), QString::fromUtf8("k\0", 2), {})),
              std::string("v\0w", 3));
    EXPECT_EQ(Str(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), {})), "1");
    // A last line "key=value\r" means the same before and after a line break is added.
    IniFile stray = IniFile::FromText("[A]\nk=v\r");
    EXPECT_EQ(Str(stray.ReadString(QStringLiteral("A"), QStringLiteral("k"), {})), "v");
    stray.WriteString(QStringLiteral("A"), QStringLiteral("j"), QStringLiteral("w"));
    // The first break in this file is a plain newline, so one is added behind the stray CR.
    // Together they now read as CRLF, and the value has to stay "v" rather than gain or lose a
    // character.
    EXPECT_EQ(Str(stray.ToText()), "[A]\nk=v\r\nj=w\n");
    EXPECT_EQ(Str(stray.ReadString(QStringLiteral("A"), QStringLiteral("k"), {})), "v");
}


} // namespace

TEST(IniFile, ErasesASectionWithEveryCopyOfItAndKeepsTheRest)
{
    // The two copies differ in letter case and a blank, and the text ends without a line break, so
    // both the matching and the untouched last line are covered.
    IniFile ini = IniFile::FromText("; top\n[Alarms]\nHigh0=85\n[Sensors]\nId0=x\n[ALARMS ]\nLow3=1\n[View]\nToolbar=1");
    ini.EraseSection(QStringLiteral("alarms"));
    EXPECT_FALSE(ini.HasSection(QStringLiteral("Alarms")));
    // Each copy goes from its header up to the next header. The missing final line break is not
    // added by an erase.
    EXPECT_EQ(ini.ToText(), QByteArray("; top\n[Sensors]\nId0=x\n[View]\nToolbar=1"));
    // The erased section is gone for good: a write opens a new one at the end, after completing
    // the last line with a line break. Reading View afterwards shows that the remaining sections
    // are still found in their right places.
    ini.WriteString(QStringLiteral("Alarms"), QStringLiteral("High1"), QStringLiteral("90"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("View"), QStringLiteral("Toolbar"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ToText(), QByteArray("; top\n[Sensors]\nId0=x\n[View]\nToolbar=1\n[Alarms]\nHigh1=90\n"));
    ini.EraseSection(QString());  // the lines before the first header stay
    EXPECT_TRUE(ini.ToText().startsWith("; top\n"));
}
