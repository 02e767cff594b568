// libFuzzer target for the update index and version texts: any bytes are read as an index in
// every mode and for both kinds of copy, and compared as versions. Only the two documented
// errors may come out, and what is read keeps the reader's promises.

#include "update/updateindex.h"
#include "platform/version/versioncompare.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace gaugeloft::update;

namespace {

// Unlike assert, this stays active when NDEBUG is defined, and the abort makes libFuzzer keep the
// input. The do/while makes it a single statement, which the unbraced ifs below rely on.
#define Check(condition)                                                                         \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "updateindex_fuzz.cpp:%d: failed: %s\n", __LINE__, #condition); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)

// Reads the text six times, three modes by two kinds of copy. The two caught errors are legitimate
// answers; any other exception escapes and ends the run as a failure.
void ReadIndex(const QString& text)
{
    for (TMyUpdateMode mode : {umSetup, umPortable, umAuto}) {
        for (bool installed : {false, true}) {
            try {
                const UpdateIndex index = ReadUpdateIndex(text, mode, installed);
                // Found must mean exactly that both a file and a version were read, neither more
                // nor less.
                Check(index.Found == (!index.File.isEmpty() && !index.Version.isEmpty()));
                Check(index.Portable || index.Archive.isEmpty());
                Check(std::isfinite(index.Created));
                // Notes come trimmed: no space or control character at either end. The empty case
                // is tested first because front() and back() need a character.
                Check(index.Notes.isEmpty() || (index.Notes.front().unicode() > 32 && index.Notes.back().unicode() > 32));
                // A mode that names a kind must get that kind; umAuto may give either, so it is
                // not checked.
                if (mode == umSetup && index.Found)
                    Check(!index.Portable);
                if (mode == umPortable && index.Found)
                    Check(index.Portable);
            } catch (const IndexError&) {
            } catch (const ConversionError&) {
            }
        }
    }
}

// One input gives both versions: "1.2.3" is cut into "1." and "2.3". The order must be
// antisymmetric, so swapping the sides flips the sign, and a text must equal itself. Texts that
// cannot be converted may throw.
void CompareHalves(const QString& text)
{
    const QString a = text.left(text.size() / 2);
    const QString b = text.mid(text.size() / 2);
    try {
        const int forward = CompareVersions(a, b);
        Check(forward >= -1 && forward <= 1);
        Check(CompareVersions(b, a) == -forward);
        Check(CompareVersions(a, a) == 0);
    } catch (const ConversionError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // The length is passed on, so zero bytes do not end the text early; invalid UTF-8 turns into
    // replacement characters.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ReadIndex(text);
    CompareHalves(text);
    return 0;
}
