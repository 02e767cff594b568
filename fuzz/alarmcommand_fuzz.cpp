// libFuzzer target for the splitting of an alarm's command line: any text splits without harm,
// and words quoted again split back into the same words.

#include "platform/alarmcommand.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using gaugeloft::platform::SplitCommandLine;

#define Check(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "alarmcommand_fuzz.cpp:%d: failed: %s\n", __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList words;
    const bool closed = SplitCommandLine(line, &words);
    qsizetype letters = 0;
    for (const QString& word : words)
        letters += word.size();
    Check(letters <= line.size());
    if (!closed)
        return 0;
    // each word in single quotes, a quote inside as '\''
    QStringList quoted;
    for (QString word : words)
        quoted << QLatin1Char('\'') + word.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
    QStringList again;
    Check(SplitCommandLine(quoted.join(QLatin1Char(' ')), &again));
    Check(again == words);
    return 0;
}
