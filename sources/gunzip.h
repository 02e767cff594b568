#pragma once

// Inflating a gzip-compressed answer, bounded: a small answer that inflates without end (a
// "zip bomb") is refused once it passes the cap, having used no more than that.

#include <QByteArray>

#include <optional>

namespace gaugeloft::sources {

struct Inflated {
    std::optional<QByteArray> body;  // empty when refused
    bool tooLarge = false;           // refused for inflating past the cap, not for damage
};

// The first gzip member of `compressed`, or nothing when it is damaged, cut short or inflates
// past `mostBytes`.
Inflated Gunzip(const QByteArray& compressed, qint64 mostBytes);

} // namespace gaugeloft::sources
