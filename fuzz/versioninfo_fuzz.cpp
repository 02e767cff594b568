// libFuzzer target for the version reader: any bytes, as an ELF file (in memory and on disk,
// which must agree) and as a version resource, give a value or nothing, never a fault.

#include "fuzz/fuzzfolder.h"
#include "platform/version/versioninfo.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace gaugeloft::update;

namespace {

// The abort is what reports a broken promise to libFuzzer; the message before it names the
// condition.
#define Check(condition)                                                                         \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "versioninfo_fuzz.cpp:%d: failed: %s\n", __LINE__, #condition); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)

// The last name is a null string, so a lookup without a name is tried as well.
const QString kNames[] = {QStringLiteral("FileVersion"), QStringLiteral("CompanyName"), QString()};

void CheckResource(const QByteArray& resource)
{
    // Text in a version resource is UTF-16, two bytes to a character, so 100 bytes can give at
    // most 50 characters.
    for (const QString& name : kNames)
        Check(VersionResourceValue(resource, name).size() <= resource.size() / 2);
    // Paths of different depth, from the root block to one with four made-up levels. A failed
    // query is fine; a found value cannot be larger than the resource.
    for (const char* path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904e4\\FileVersion", "\\a\\b\\c\\d"}) {
        VersionBlockValue value;
        if (QueryVersionResource(resource, QString::fromLatin1(path), &value))
            Check(value.bytes.size() <= resource.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const gaugeloft::fuzz::TempFolder folder("versioninfo_fuzz");
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The reader gets at the file only through this callback, here served from memory.
    const QByteArray section = ElfSectionContents(
        [&input](quint64 offset, char* out, qsizetype length) {
            // The offset is tested first so that the subtraction cannot wrap, and no sum is formed
            // that could overflow. With 100 bytes, offset 90 and length 20 fail as 20 > 10; a
            // negative length becomes huge and fails too.
            if (offset > quint64(input.size()) || quint64(length) > quint64(input.size()) - offset)
                return false;
            std::memcpy(out, input.constData() + offset, static_cast<size_t>(length));
            return true;
        },
        quint64(input.size()), kVersionSection, 1 << 20);
    // A section is one unbroken run of the file's bytes.
    Check(section.isEmpty() || input.contains(section));
    CheckResource(section);
    // The raw input goes in as a resource too, so the resource reader is reached without a valid
    // ELF file around it.
    CheckResource(input);

    const QString path = folder.Path() + QStringLiteral("/input");
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(file.write(input) == input.size());
    // Closing flushes the buffer; the reader below opens the path by itself and would otherwise
    // see a short file.
    file.close();
    // The way through the disk must give the same values as the section read from memory.
    for (const QString& name : kNames)
        Check(GetVersionInfoValue(path, name) == VersionResourceValue(section, name));
    return 0;
}
