/*
 * Checks the version reader at three depths: a value looked up in resource bytes, a section cut
 * out of ELF bytes through a read callback, and a value read from a file by its path. The input
 * comes from small block-writing functions that are combined and run against VersionWriter, from a
 * constant layout, or from the running test program itself. ElfImage wraps such a resource into
 * files of each shape, which are then truncated, altered byte by byte or given impossible header
 * values. Lookups that fail are expected to give an empty string.
 */
#include "platform/version/versioninfo.h"
#include "platform/version/versionlayout.h"

#include "platform/nativepath.h"
#include "platform/version/elfimage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace gaugeloft::update {
namespace {

using gaugeloft::testing::ElfImage;
using gaugeloft::testing::ElfSection;
using gaugeloft::testing::ElfShape;

using Blocks = std::function<void(VersionWriter&)>;

// Runs the function twice: once on a writer without a buffer, only to learn the size, then on a
// buffer of just that size. The function must therefore emit the same blocks both times, or the
// second run would not fit the buffer.
QByteArray Resource(const Blocks& write)
{
    VersionWriter counter(nullptr);
    write(counter);
    QByteArray bytes(static_cast<qsizetype>(counter.Size()), '\0');
    VersionWriter writer(reinterpret_cast<unsigned char*>(bytes.data()));
    write(writer);
    return bytes;
}

// The table key is the language and the code page as eight hex digits: 0x0409 and 0x04E4 give
// 040904E4. The lookup goes from the translation to this key, so the three have to agree. The
// empty Comments string serves the case of a name that exists without a value.
constexpr VersionLayout kLayout{
    {1, 2, 3, 4},
    {1, 2, 3, 0},
    0x0409,
    0x04E4,
    u"040904E4",
    {{{u"CompanyName", u"Marrowind"}, {u"FileVersion", u"1.2.3.4"}, {u"Comments", u""}}},
};


// The same two passes as in Resource: with a null target WriteVersionResource only returns the
// size.
QByteArray LayoutResource(const VersionLayout& layout)
{
    QByteArray bytes(static_cast<qsizetype>(WriteVersionResource(layout, nullptr)), '\0');
    WriteVersionResource(layout, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

// A root with the given children after an empty fixed part.
Blocks Root(const Blocks& children)
{
    // The children are captured by copy, because the returned function runs after the argument is
    // gone.
    return [children](VersionWriter& w) {
        const auto root = w.Begin(u"VS_VERSION_INFO", 0, VersionWriter::kBinary);
        children(w);
        w.End(root);
    };
}

// Only the views are captured, not their text, so the strings must outlive the returned function.
// The callers pass literals, which do.
Blocks Table(std::u16string_view key, std::u16string_view name, std::u16string_view value)
{
    return [=](VersionWriter& w) {
        const auto info = w.Begin(u"StringFileInfo", 0, VersionWriter::kText);
        const auto table = w.Begin(key, 0, VersionWriter::kText);
        w.String(name, value);
        w.End(table);
        w.End(info);
    };
}

Blocks Translations(std::initializer_list<std::uint16_t> words)
{
    // An initializer list's array dies with the full expression that made it, so the words are
    // copied into a vector that the returned function owns.
    const std::vector<std::uint16_t> list(words);
    return [list](VersionWriter& w) {
        const auto info = w.Begin(u"VarFileInfo", 0, VersionWriter::kText);
        // The length of a binary value is given in bytes: the two words 0x0407 and 0x04B0 make 4.
        const auto translation = w.Begin(u"Translation", static_cast<std::uint16_t>(list.size() * 2), VersionWriter::kBinary);
        for (std::uint16_t word : list)
            w.Word(word);
        w.End(translation);
        w.End(info);
    };
}

// Writes a before b, so a case can put the translation on either side of the string table and show
// that the order does not matter.
Blocks Both(const Blocks& a, const Blocks& b)
{
    return [a, b](VersionWriter& w) {
        a(w);
        b(w);
    };
}

struct ResourceCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    QByteArray resource;
    QString query;
    QString value;
};

class VersionResource : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(VersionResource, GivesTheFirstTranslationsString)
{
    // Qt compares a null and an empty QString as equal, so an expected QString() accepts both.
    EXPECT_EQ(VersionResourceValue(GetParam().resource, GetParam().query), GetParam().value);
}

// The string table is chosen by the first translation alone. Without a translation, or with a
// single word of one, a matching table is not used. In OnlyTheFirstTranslation the second pair,
// 0x0409 and 0x04E4, would fit the table, but the first pair asks for 040704B0 and the answer
// stays empty. LowerCaseTable shows that the case of the hex digits in the key does not count.
INSTANTIATE_TEST_SUITE_P(
    VersionInfo, VersionResource,
    ::testing::Values(
        ResourceCase{"Layout", LayoutResource(kLayout), QStringLiteral("FileVersion"), QStringLiteral("1.2.3.4")},
        ResourceCase{"NamesIgnoreCase", LayoutResource(kLayout), QStringLiteral("companyname"), QStringLiteral("Marrowind")},
        ResourceCase{"NoSuchName", LayoutResource(kLayout), QStringLiteral("ProductName"), QString()},
        ResourceCase{"EmptyName", LayoutResource(kLayout), QString(), QString()},
        ResourceCase{"EmptyValue", LayoutResource(kLayout), QStringLiteral("Comments"), QString()},
        ResourceCase{"NoResource", QByteArray(), QStringLiteral("FileVersion"), QString()},
        ResourceCase{"NoTranslation", Resource(Root(Table(u"040904E4", u"FileVersion", u"9"))),
                     QStringLiteral("FileVersion"), QString()},
        ResourceCase{"TranslationTooShort",
                     Resource(Root(Both(Table(u"040904E4", u"FileVersion", u"9"), Translations({0x0409})))),
                     QStringLiteral("FileVersion"), QString()},
        ResourceCase{"LowerCaseTable",
                     Resource(Root(Both(Table(u"040704b0", u"FileVersion", u"9"), Translations({0x0407, 0x04B0})))),
                     QStringLiteral("FileVersion"), QStringLiteral("9")},
        ResourceCase{"OnlyTheFirstTranslation",
                     Resource(Root(Both(Table(u"040904E4", u"FileVersion", u"9"),
                                        Translations({0x0407, 0x04B0, 0x0409, 0x04E4})))),
                     QStringLiteral("FileVersion"), QString()},
        ResourceCase{"ZeroValueLength",
                     Resource(Root(Both(
                         [](VersionWriter& w) {
                             const auto info = w.Begin(u"StringFileInfo", 0, VersionWriter::kText);
                             const auto table = w.Begin(u"040904E4", 0, VersionWriter::kText);
                             // The declared length is 0 although text follows. The length decides,
                             // so the text must not come back.
                             const auto s = w.Begin(u"FileVersion", 0, VersionWriter::kText);
                             w.Text(u"hidden");
                             w.End(s);
                             w.End(table);
                             w.End(info);
                         },
                         Translations({0x0409, 0x04E4})))),
                     QStringLiteral("FileVersion"), QString()},
        ResourceCase{"ValueLongerThanItsBlock",
                     Resource(Root(Both(Translations({0x0409, 0x04E4}),
                                        [](VersionWriter& w) {
                                            const auto info = w.Begin(u"StringFileInfo", 0, VersionWriter::kText);
                                            const auto table = w.Begin(u"040904E4", 0, VersionWriter::kText);
                                            // The length claims 500, but the block ends after two
                                            // words. The value is cut at the end of its block, and
                                            // a missing terminator does no harm: the result is
                                            // "78".
                                            const auto s = w.Begin(u"FileVersion", 500, VersionWriter::kText);
                                            w.Word(u'7');
                                            w.Word(u'8');  // no terminating zero
                                            w.End(s);
                                            w.End(table);
                                            w.End(info);
                                        }))),
                     QStringLiteral("FileVersion"), QStringLiteral("78")}),
    [](const auto& info) { return std::string(info.param.name); });

QString OwnExecutable()
{
    return platform::ExecutablePath();
}

TEST(VersionInfo, ReadsTheBuildsOwnSection)
{
    const QString exe = OwnExecutable();
    const QString fileVersion = GetVersionInfoValue(exe, QStringLiteral("FileVersion"));
    // FileVersion is the project version plus one more number. The version is escaped because its
    // dots would otherwise match any character.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1\\.\\d+$")
                                       .arg(QRegularExpression::escape(QStringLiteral(GAUGELOFT_PROJECT_VERSION))))
                    .match(fileVersion)
                    .hasMatch())
        << qPrintable(fileVersion);
    EXPECT_EQ(GetVersionInfoValue(exe, QStringLiteral("ProductVersion")), QStringLiteral(GAUGELOFT_PROJECT_VERSION));
    EXPECT_EQ(GetVersionInfoValue(exe, QStringLiteral("ProductName")), QStringLiteral("Gaugeloft"));
    EXPECT_EQ(GetVersionInfoValue(exe, QStringLiteral("CompanyName")), QStringLiteral("Marrowind"));
    EXPECT_FALSE(GetVersionInfoValue(exe, QStringLiteral("FileDescription")).isEmpty());
    EXPECT_FALSE(GetVersionInfoValue(exe, QStringLiteral("LegalCopyright")).isEmpty());
    // A name the resource does not have gives an empty string, not an error.
    EXPECT_EQ(GetVersionInfoValue(exe, QStringLiteral("PrivateBuild")), QString());
}

// Follows by hand the path a lookup takes, from the translation to the string table, and checks
// each stop, so that a change in the build's own resource shows up here and not only as a missing
// value.
TEST(VersionInfo, OwnSectionTakesTheEnglishCodePage1252Path)
{
    QFile exe(OwnExecutable());
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
    const QByteArray bytes = exe.readAll();
    const QByteArray resource = ElfSectionContents(
        [&bytes](quint64 offset, char* out, qsizetype size) {
            std::memcpy(out, bytes.constData() + offset, static_cast<size_t>(size));
            return true;
        },
        quint64(bytes.size()), kVersionSection, 1 << 20);
    VersionBlockValue translation;
    ASSERT_TRUE(QueryVersionResource(resource, QStringLiteral("\\VarFileInfo\\Translation"), &translation));
    // Two little-endian words: 09 04 is 0x0409 and E4 04 is 0x04E4.
    ASSERT_EQ(translation.bytes, QByteArray("\x09\x04\xE4\x04", 4));
    VersionBlockValue direct;
    ASSERT_TRUE(QueryVersionResource(resource, QStringLiteral("\\StringFileInfo\\040904e4\\FileVersion"), &direct));
    // Type 1 marks a text value; binary values have 0.
    EXPECT_EQ(direct.type, 1);
    // the fixed part carries the same numbers as the FileVersion string
    VersionBlockValue fixed;
    ASSERT_TRUE(QueryVersionResource(resource, QStringLiteral("\\"), &fixed));
    // The root's value is the fixed part, 13 fields of 4 bytes.
    ASSERT_EQ(fixed.bytes.size(), 52);
    // Reads a little-endian number from its last byte down. The cast to unsigned char keeps a byte
    // of 0x80 or more from being sign-extended over the bytes already read.
    const auto dword = [&fixed](int at) {
        quint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(fixed.bytes[at + i]);
        return v;
    };
    EXPECT_EQ(dword(0), kFixedInfoSignature);
    // Each of the two fields packs two version numbers, the earlier one in the high half:
    // 0x00010002 reads as 1.2.
    const QString fromFixed = QStringLiteral("%1.%2.%3.%4")
                                  .arg(dword(8) >> 16).arg(dword(8) & 0xFFFF).arg(dword(12) >> 16).arg(dword(12) & 0xFFFF);
    EXPECT_EQ(fromFixed, GetVersionInfoValue(OwnExecutable(), QStringLiteral("FileVersion")));
}

// Gives each test a directory of its own, which goes away with the fixture together with the files
// written to it.
class VersionFiles : public ::testing::Test {
protected:
    // NewOnly makes opening fail if the name is taken, so each file in a test needs its own name.
    // The file is closed when the function returns, so the bytes are on disk before the caller
    // uses the path.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir m_dir;
};

// Runs all eight combinations of width, byte order and count form. The resource bytes are the same
// in each; only the ELF fields around them change. The section sits between two others, so the
// reader has to follow its offset, 104 in a 64-bit image and 92 in a 32-bit one.
TEST_F(VersionFiles, CraftedElfFilesOfEveryShape)
{
    const QByteArray resource = LayoutResource(kLayout);
    for (bool wide : {true, false}) {
        for (bool bigEndian : {false, true}) {
            for (bool extended : {false, true}) {
                const ElfShape shape{wide, bigEndian, extended};
                const QByteArray elf = ElfImage::Make(
                    {{".text", QByteArray(40, '\x90')}, {".vs_version_info", resource}, {".data", "x"}}, shape);
                const QString path = Write(QStringLiteral("elf-%1-%2-%3").arg(wide).arg(bigEndian).arg(extended), elf);
                EXPECT_EQ(GetVersionInfoValue(path, QStringLiteral("FileVersion")), QStringLiteral("1.2.3.4"))
                    << wide << bigEndian << extended;
            }
        }
    }
}

TEST_F(VersionFiles, EmptyWithoutTheSection)
{
    const QByteArray resource = LayoutResource(kLayout);
    const QString noSection = Write(QStringLiteral("plain"), ElfImage::Make({{".text", "abc"}}));
    // Type 8 is SHT_NOBITS, a section that occupies no bytes in the file, so its offset and size
    // must not be read as contents.
    const QString noBits = Write(QStringLiteral("nobits"), ElfImage::Make({{".vs_version_info", resource, 8}}));
    // The wanted name is only the beginning of this one; names have to match to their end.
    const QString longerName = Write(QStringLiteral("longer"), ElfImage::Make({{".vs_version_info2", resource}}));
    const QString notElf = Write(QStringLiteral("text"), "just text, longer than an ELF header would be, and more......");
    const QString empty = Write(QStringLiteral("empty"), QByteArray());
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    // Opening a fifo for reading normally waits for a writer, and none comes here, so a reader
    // that did so would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);  // must not block
    for (const QString& path : {noSection, noBits, longerName, notElf, empty, fifo, m_dir.path(),
                                m_dir.filePath(QStringLiteral("missing")), QStringLiteral("/bin/sh")})
        EXPECT_EQ(GetVersionInfoValue(path, QStringLiteral("FileVersion")), QString()) << qPrintable(path);
}

// Serves the file's bytes through the callback and refuses a read that leaves them. The offset is
// tested first so that the subtraction cannot wrap: with 100 bytes, 20 bytes at offset 90 are
// refused because only 10 are left.
QByteArray FromMemory(const QByteArray& file)
{
    return ElfSectionContents(
        [&file](quint64 offset, char* out, qsizetype size) {
            if (offset > quint64(file.size()) || quint64(size) > quint64(file.size()) - offset)
                return false;
            std::memcpy(out, file.constData() + offset, static_cast<size_t>(size));
            return true;
        },
        quint64(file.size()), kVersionSection, 1 << 20);
}

TEST(VersionInfo, TruncatedAndDamagedFilesGiveTheSectionOrNothing)
{
    const QByteArray resource = LayoutResource(kLayout);
    for (bool wide : {true, false}) {
        const QByteArray elf = ElfImage::Make({{".vs_version_info", resource}}, ElfShape{wide, !wide, false});
        // Without this the checks for emptiness below would also pass if the intact image could
        // not be read.
        ASSERT_EQ(FromMemory(elf), resource);
        for (qsizetype size = 0; size < elf.size(); ++size)
            EXPECT_TRUE(FromMemory(elf.left(size)).isEmpty()) << size;  // the headers are at the end
        for (qsizetype at = 0; at < elf.size(); ++at) {
            // The flips change the lowest bit, the highest bit and all bits of each byte in turn.
            for (char flip : {'\x01', '\x80', '\xFF'}) {
                QByteArray damaged = elf;
                damaged[at] = static_cast<char>(damaged[at] ^ flip);
                const QByteArray section = FromMemory(damaged);
                // No result is expected, since a flip may leave the section intact, change its
                // bytes or hide it. The point is that reading ends without a crash.
                VersionResourceValue(section, QStringLiteral("FileVersion"));  // must not fail
            }
        }
    }
    // A cut resource may lose the value, but it must not give part of it, such as "1.2".
    for (qsizetype size = 0; size <= resource.size(); ++size) {
        const QString value = VersionResourceValue(resource.left(size), QStringLiteral("FileVersion"));
        EXPECT_TRUE(value.isEmpty() || value == QStringLiteral("1.2.3.4")) << size;
    }
}

TEST(VersionInfo, HostileHeadersAreRefused)
{
    const QByteArray elf = ElfImage::Make({{".vs_version_info", LayoutResource(kLayout)}});
    // Works on a copy, so each case has one wrong field. The bytes go in lowest first, because the
    // default shape is little-endian.
    const auto patched = [&elf](int at, int width, quint64 value) {
        QByteArray bytes = elf;
        for (int i = 0; i < width; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Close to the top of the 64-bit range: adding the table's 3 entries of 64 bytes would wrap
    // round to 181 and look like a position inside the file.
    EXPECT_TRUE(FromMemory(patched(ElfImage::TableOffsetField(true), 8, ~quint64(0) - 10)).isEmpty());
    EXPECT_TRUE(FromMemory(patched(ElfImage::TableOffsetField(true), 8, 0)).isEmpty());
    // 0xFF00 entries of 64 bytes would need about 4 MB, far more than the file has.
    EXPECT_TRUE(FromMemory(patched(ElfImage::CountField(true), 2, 0xFF00)).isEmpty());
    // An entry of 8 bytes cannot hold the 64 bytes of a section header.
    EXPECT_TRUE(FromMemory(patched(ElfImage::EntrySizeField(true), 2, 8)).isEmpty());
    // Not 0xFFFF, which would send the reader to section 0 for the index.
    EXPECT_TRUE(FromMemory(patched(62, 2, 0xFFFE)).isEmpty());  // names index past the table
}

} // namespace
} // namespace gaugeloft::update
