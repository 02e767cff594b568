#include "sources/gunzip.h"

#include <zlib.h>

#include <array>

namespace gaugeloft::sources {

Inflated Gunzip(const QByteArray& compressed, qint64 mostBytes)
{
    Inflated result;
    z_stream stream {};
    constexpr int kGzipOnly = 15 + 16;  // the largest window, with the gzip wrapper only
    if (inflateInit2(&stream, kGzipOnly) != Z_OK)
        return result;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());  // answers are capped far below 4 GB

    QByteArray out;
    std::array<char, 64 * 1024> chunk {};
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;  // damaged, or cut short (no progress is possible: Z_BUF_ERROR)
        const auto produced = static_cast<qsizetype>(chunk.size() - stream.avail_out);
        if (out.size() + produced > mostBytes) {
            result.tooLarge = true;
            break;
        }
        out.append(chunk.data(), produced);
    }
    inflateEnd(&stream);
    if (status == Z_STREAM_END && !result.tooLarge)
        result.body = std::move(out);
    return result;
}

} // namespace gaugeloft::sources
