/*
 * Formats a double into a pattern by working on its decimal digits. AppendPattern copies the
 * literal runs and calls appendNumber for each placeholder; that takes its digits from roundedFast
 * or, when this declines, from toDecimal followed by roundTo, and writes them into space reserved
 * in the output. The current locale is one shared object, and SetCurrent raises a counter along
 * with it so that callers can spot texts formatted earlier.
 */
#include "platform/numberformat.h"

#include <QLocale>

#include <charconv>
#include <iterator>
#include <cmath>

namespace gaugeloft {

namespace {

constexpr int kMaxDecimals = 99;

NumberLocale& currentLocale()
{
    // Built on first use, so the system locale is read then and not during static initialization.
    static NumberLocale locale = NumberLocale::FromQLocale(QLocale::system());
    return locale;
}

// |v| as decimal digits: value = 0.d[0]d[1]...d[n-1] * 10^intDigits. n == 0 means zero.
struct Decimal {
    // Room to spare: the shortest form of a double has at most 17 significant digits, and
    // roundedFast yields at most 10.
    char d[32];
    int n = 0;
    int intDigits = 0;
};

Decimal toDecimal(double a)
{
    Decimal r;
    if (a == 0)
        return r;
    // Shortest round-trip form, e.g. "4.525e+01".
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    while (p < end && *p != 'e') {
        if (*p != '.' && r.n < int(sizeof r.d))
            r.d[r.n++] = *p;
        ++p;
    }
    int exp = 0;
    bool negExp = false;
    if (p < end)
        ++p; // 'e'
    if (p < end && (*p == '-' || *p == '+'))
        negExp = *p++ == '-';
    for (; p < end; ++p)
        exp = exp * 10 + (*p - '0');
    // Scientific form has one digit before the point, hence the 1: 4.525e+01 gives digits 4525 and
    // intDigits 2, that is 0.4525 * 10^2.
    r.intDigits = (negExp ? -exp : exp) + 1;
    return r;
}

// Rounds to `decimals` places, half away from zero.
void roundTo(Decimal& x, int decimals)
{
    // The number of digits that survive. For 45.25 at one decimal it is 3, the dropped digit is 5,
    // and 452 becomes 453.
    const int keep = x.intDigits + decimals;
    if (keep >= x.n)
        return;
    // The value is under a tenth of the last place, so it is zero. With keep == 0 it can still
    // round up: 0.06 at one decimal becomes 0.1.
    if (keep < 0) {
        x.n = 0;
        return;
    }
    const bool up = x.d[keep] >= '5';
    x.n = keep;
    if (!up)
        return;
    int i = keep - 1;
    // Carries through the nines: 9.96 at one decimal keeps 99, which turns into 00 and then,
    // below, into a single 1 with intDigits 2, so 10.0.
    while (i >= 0 && x.d[i] == '9')
        x.d[i--] = '0';
    if (i >= 0) {
        ++x.d[i];
    } else {
        // All nines (or nothing kept): becomes 1 at the next higher place.
        x.d[0] = '1';
        x.n = 1;
        ++x.intDigits;
    }
}

// The common case without the shortest-form conversion: when |v| * 10^decimals is small and
// clearly away from a tie, rounding it directly gives what rounding its shortest decimal
// form would. Returns false when the slow path must decide.
bool roundedFast(double a, int decimals, Decimal& x)
{
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    if (decimals >= int(std::size(kPowers)))
        return false;
    const double scaled = a * kPowers[decimals];
    // Also sends a product that overflowed to infinity to the slow path.
    if (!(scaled < 1e9))
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // Binary error could tip a near tie either way, so those go by the shortest decimal form: 0.15
    // * 10 lands here.
    if (std::fabs(fraction - 0.5) < 1e-6)
        return false;
    auto r = static_cast<unsigned long long>(whole) + (fraction > 0.5 ? 1 : 0);
    char digits[24];
    int n = 0;
    for (; r != 0; r /= 10)
        digits[n++] = char('0' + r % 10);
    x.n = n;
    // May be zero or negative for small values: 0.04 at two decimals gives the digit 4 and
    // intDigits -1.
    x.intDigits = n - decimals;
    for (int i = 0; i < n; ++i)
        x.d[i] = digits[n - 1 - i];
    return true;
}

inline void put(QChar*& w, const QString& s)
{
    const QChar* p = s.constData();
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        *w++ = p[i];
}

void appendNumber(QString& out, double v, int decimals, const NumberLocale& locale)
{
    if (!std::isfinite(v))
        v = 0;
    Decimal x;
    if (!roundedFast(std::fabs(v), decimals, x)) {
        x = toDecimal(std::fabs(v));
        roundTo(x, decimals);
    }
    // Drop trailing zeros so a zero result has n == 0.
    while (x.n > 0 && x.d[x.n - 1] == '0')
        --x.n;
    // Decided after rounding, so -0.04 at one decimal prints without a sign.
    const bool negative = x.n > 0 && std::signbit(v);

    const int intLen = x.intDigits > 0 ? x.intDigits : 1;
    const int groups = (intLen - 1) / 3;
    // Must equal exactly what is written below, as the writes have no bounds check. 1234567.5 at
    // one decimal with one-character separators needs 7 + 2 + 2 = 11.
    const qsizetype len = (negative ? 1 : 0) + intLen + groups * locale.groupSeparator.size()
                          + (decimals > 0 ? locale.decimalPoint.size() + decimals : 0);

    const qsizetype start = out.size();
    out.resize(start + len);
    QChar* w = out.data() + start;
    if (negative)
        *w++ = QLatin1Char('-');
    if (x.intDigits <= 0) {
        *w++ = QLatin1Char('0');
    } else {
        for (int i = 0; i < x.intDigits; ++i) {
            // A separator goes in when the digits left are a multiple of three: in 1234567 before
            // the 2 and the 5.
            if (i > 0 && (x.intDigits - i) % 3 == 0)
                put(w, locale.groupSeparator);
            *w++ = QLatin1Char(i < x.n ? x.d[i] : '0');
        }
    }
    if (decimals > 0) {
        put(w, locale.decimalPoint);
        for (int j = 0; j < decimals; ++j) {
            // Negative for zeros right after the point: 0.05 at two decimals has intDigits -1, so
            // j = 0 prints 0 and j = 1 prints 5.
            const int pos = x.intDigits + j;
            *w++ = QLatin1Char(pos >= 0 && pos < x.n ? x.d[pos] : '0');
        }
    }
}

} // namespace

NumberLocale NumberLocale::FromQLocale(const QLocale& locale)
{
    NumberLocale l;
    l.groupSeparator = (locale.numberOptions() & QLocale::OmitGroupSeparator)
                           ? QString() : locale.groupSeparator();
    l.decimalPoint = locale.decimalPoint();
    return l;
}

const NumberLocale& NumberLocale::Current()
{
    return currentLocale();
}

namespace {
quint64 localeGeneration = 0;
}

void NumberLocale::SetCurrent(const NumberLocale& l)
{
    // Replaced in place, so references obtained from Current() see the new separators.
    currentLocale() = l;
    ++localeGeneration;
}

quint64 NumberLocale::Generation()
{
    return localeGeneration;
}

void AppendPattern(QString& out, QStringView pattern, double v, const NumberLocale& locale)
{
    const qsizetype n = pattern.size();
    qsizetype literal = 0; // start of the pending run of plain characters
    qsizetype i = 0;
    while (i < n) {
        if (pattern[i] != u'%' || i + 1 >= n) {
            ++i;
            continue;
        }
        if (pattern[i + 1] == u'%') {
            out.append(pattern.sliced(literal, i + 1 - literal)); // up to and with one '%'
            i += 2;
            literal = i;
            continue;
        }
        // "%.<digits>n"
        qsizetype j = i + 1;
        if (pattern[j] != u'.') {
            ++i;
            continue;
        }
        ++j;
        int decimals = 0;
        const qsizetype digitsStart = j;
        // Digits stop accumulating once the value passes the limit, so a long run cannot overflow;
        // the rest are still skipped.
        while (j < n && pattern[j] >= u'0' && pattern[j] <= u'9') {
            if (decimals <= kMaxDecimals)
                decimals = decimals * 10 + (pattern[j].unicode() - u'0');
            ++j;
        }
        // Not a placeholder: only the '%' is passed over, so a later '%' in the same stretch is
        // still examined, and the text stays in the pending run.
        if (j == digitsStart || j >= n || pattern[j] != u'n') {
            ++i;
            continue;
        }
        if (i > literal)
            out.append(pattern.sliced(literal, i - literal));
        appendNumber(out, v, decimals > kMaxDecimals ? kMaxDecimals : decimals, locale);
        i = j + 1;
        literal = i;
    }
    if (n > literal)
        out.append(pattern.sliced(literal));
}

QString FormatPattern(QStringView pattern, double v, const NumberLocale& locale)
{
    QString out;
    out.reserve(pattern.size() + 24);
    AppendPattern(out, pattern, v, locale);
    return out;
}

} // namespace gaugeloft
