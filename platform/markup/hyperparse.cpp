/*
 * Splits a markup string into a flat list of tags and text runs, without building a tree or
 * matching end tags. Parse walks the characters once and collects each run raw; when a run ends,
 * text goes through DecodeEntities, while a tag goes through FinishTag, which cuts it into a name
 * and parameters. Entities inside tags therefore stay as written. ParamValue then looks up a
 * parameter of one finished tag.
 */
#include "platform/markup/hyperparse.h"

#include <QHash>

#include <array>

namespace gaugeloft::update {

namespace {

// The named entities: the four of markup and the ISO 8859-1 names for codes 160 to 255.
constexpr std::array<const char*, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// "&name;" to its numeric form's number.
const QHash<QString, int>& NamedEntities()
{
    // Built on the first call and constant afterwards; the language makes this initialisation
    // thread-safe.
    static const QHash<QString, int> table = [] {
        QHash<QString, int> names;
        names.insert(QStringLiteral("&quot;"), 34);
        names.insert(QStringLiteral("&amp;"), 38);
        names.insert(QStringLiteral("&lt;"), 60);
        names.insert(QStringLiteral("&gt;"), 62);
        // The array's order gives each name its code: "nbsp" gets 160, "iexcl" 161 and the last,
        // "yuml", 255. A name inserted in the middle would shift all those after it.
        int code = 160;
        for (const char* name : kLatin1Names)
            names.insert(QLatin1Char('&') + QLatin1String(name) + QLatin1Char(';'), code++);
        return names;
    }();
    return table;
}

// Counts the "&" and ";" too. A longer name added to the table needs this raised, or DecodeEntity
// turns it away before the lookup.
constexpr qsizetype kLongestName = 8;  // "&frac14;"

bool IsTerminator(QChar c)
{
    return c == u';' || c == u' ';
}

// "&#n;" with n at most three decimal digits, or "&#xh;" with at most three hexadecimal
// digits; the terminator may be a space. Codes above 255 are not in the character table.
bool DecodeNumeric(QStringView entity, char16_t* decoded)
{
    if (entity.size() <= 2 || entity[1] != u'#')
        return false;
    // Cuts off "&#" and the terminator: "&#65;" has size 5, so the two characters from index 2
    // remain.
    QStringView digits = entity.mid(2, entity.size() - 3);
    int base = 10;
    if (!digits.isEmpty() && (digits[0] == u'x' || digits[0] == u'X')) {
        base = 16;
        digits = digits.mid(1);
    }
    if (digits.isEmpty() || digits.size() > 3)
        return false;
    int code = 0;
    for (QChar c : digits) {
        // isDigit() also accepts digits of other scripts, hence the limit of 128. Letters count
        // only in base 16: "&#xA9;" gives 10 * 16 + 9 = 169.
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - u'0'
            : base == 16 && c.unicode() >= u'a' && c.unicode() <= u'f' ? c.unicode() - u'a' + 10
            : base == 16 && c.unicode() >= u'A' && c.unicode() <= u'F' ? c.unicode() - u'A' + 10
            : -1;
        if (digit < 0 || digit >= base)
            return false;
        code = code * base + digit;
    }
    // Three digits can still reach 999, or 4095 in hexadecimal. Control codes and the no-break
    // space, 160, come out as a plain space.
    if (code > 255)
        return false;
    *decoded = code < 32 || code == 160 ? u' ' : static_cast<char16_t>(code);
    return true;
}

// Takes one candidate, terminator included; on false, decoded is left untouched. Names are
// case-sensitive and need the ";", because the keys contain it: "&amp " fails where "&#38 "
// succeeds.
bool DecodeEntity(QStringView entity, char16_t* decoded)
{
    if (DecodeNumeric(entity, decoded))
        return true;
    if (entity.size() > kLongestName)
        return false;
    const auto& names = NamedEntities();
    const auto found = names.constFind(entity.toString());
    if (found == names.cend())
        return false;
    *decoded = found.value() == 160 ? u' ' : static_cast<char16_t>(found.value());
    return true;
}

// The reader of tag tokens: a word up to "=" or a space; "=" and a double quote take
// everything up to the next double quote, spaces included; "=" and anything else takes
// everything up to the next space.
QList<QStringView> TagTokens(QStringView raw)
{
    // The tokens are views, so the characters behind raw must outlive them. The tag text a href="x
    // y" b gives three tokens, the second being href="x y".
    QList<QStringView> tokens;
    const qsizetype n = raw.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && raw[i] == u' ')
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && raw[i] != u'=' && raw[i] != u' ')
            ++i;
        if (i < n && raw[i] == u'=') {
            if (i + 1 < n && raw[i + 1] == u'"') {
                i += 2;
                // Without a closing quote the token runs to the end of raw.
                while (i < n && raw[i] != u'"')
                    ++i;
                if (i < n)
                    ++i;  // the closing quote
            } else {
                while (i < n && raw[i] != u' ')
                    ++i;
            }
        }
        tokens.append(raw.mid(start, i - start));
    }
    return tokens;
}

// "!-- text --" keeps "text": from the fourth character, leading spaces skipped, the last
// character dropped, then trailing spaces and dashes.
QString CommentText(const QString& raw)
{
    QStringView text = QStringView(raw).mid(3);
    while (!text.isEmpty() && text.front() == u' ')
        text = text.mid(1);
    text.chop(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'-'))
        text.chop(1);
    return text.toString();
}

// Leaves item.Text unchanged, since the token views point into it. A tag that is empty or all
// spaces keeps an empty Name.
void FinishTag(THtmlInfo& item)
{
    const QList<QStringView> tokens = TagTokens(item.Text);
    if (tokens.isEmpty())
        return;
    item.Name = tokens.front().toString().toUpper();
    // Only the start is compared, as text may adjoin the dashes: "!--note" gets the name
    // "!--NOTE". A comment has a single parameter with just Raw set.
    if (item.Name.size() > 2 && item.Name.startsWith(QLatin1String("!--"))) {
        THtmlParameter comment;
        comment.Raw = CommentText(item.Text);
        item.Params.append(comment);
        return;
    }
    for (qsizetype t = 1; t < tokens.size(); ++t) {
        THtmlParameter parameter;
        parameter.Raw = tokens[t].toString();
        // The first "=" splits, so href=a?b=c has the value a?b=c.
        const qsizetype equals = parameter.Raw.indexOf(u'=');
        if (equals < 0) {
            parameter.Name = parameter.Raw;
        } else {
            parameter.Name = parameter.Raw.left(equals);
            parameter.Value = parameter.Raw.mid(equals + 1).remove(u'"');
        }
        item.Params.append(parameter);
    }
}

} // namespace

// Decoded output is not read again, so "&amp;lt;" becomes "&lt;" and goes no further.
QString DecodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype terminator = -1;  // the next ";" or space after the latest "&", n when none
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        // A terminator still ahead of i is also the nearest one for this "&", so it is reused, and
        // a text full of unterminated "&" is not rescanned each time. In "&&amp;" both use index
        // 5: the first fails and stays literal, the second decodes.
        if (terminator <= i) {
            terminator = i + 1;
            while (terminator < n && !IsTerminator(text[terminator]))
                ++terminator;
        }
        char16_t decoded = 0;
        if (terminator < n && DecodeEntity(QStringView(text).mid(i, terminator - i + 1), &decoded)) {
            out.append(QChar(decoded));
            i = terminator + 1;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

// The first of several equal names wins. An empty result means either an absent parameter or one
// without a value.
QString THtmlInfo::ParamValue(const QString& name) const
{
    for (const THtmlParameter& parameter : Params) {
        if (parameter.Name.compare(name, Qt::CaseInsensitive) == 0)
            return parameter.Value;
    }
    return QString();
}

void THyperParse::Parse(const QString& text)
{
    m_items.clear();
    bool insideTag = false;
    bool open = false;
    THtmlInfo item;
    // Does nothing when no item is open, so adjacent tags have no empty text item between them.
    const auto close = [&] {
        if (!open)
            return;
        if (item.IsTag)
            FinishTag(item);
        else
            item.Text = DecodeEntities(item.Text);
        m_items.push_back(std::move(item));
        item = THtmlInfo();
        open = false;
    };
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (c == u'<') {
            // "<a<b>" becomes one tag with the text "ab".
            if (insideTag)
                continue;  // dropped
            close();
            item.IsTag = true;
            open = true;
            insideTag = true;
        } else if (c == u'>') {
            close();
            insideTag = false;
        } else if (open || code < 21 || insideTag) {
            // Control characters are left out of the item. With none open, codes below 21 start
            // nothing, so a line break between two tags yields no text item, while a space does.
            if (open && code >= 32)
                item.Text.append(c);
        } else {
            open = true;
            if (code >= 32)
                item.Text.append(c);
        }
    }
    // Input that ends inside a tag or text still yields its last item.
    close();
}

} // namespace gaugeloft::update
