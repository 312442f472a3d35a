/*
 * Folds text for case-insensitive comparison of names. ASCII letters are lowered directly, and
 * other code points are looked up in a table of folds read in from an included data file. The text
 * is walked in UTF-16 units, and a surrogate pair is joined into one code point before the lookup.
 */
#include "platform/CaseFold.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace platform {

namespace {
// One table row: a code point and its fold as up to three UTF-16 units, padded with zeros.
struct FoldRow
{
    char32_t codePoint;
    std::array<char16_t, 3> folded;
};

constexpr FoldRow kFoldTable[] = {
#include "platform/CaseFoldTable.inc"
};

const FoldRow* findFold(char32_t cp)
{
    // A binary search, so the table must be in ascending code-point order.
    const auto* it =
        std::lower_bound(std::begin(kFoldTable), std::end(kFoldTable), cp,
                         [](const FoldRow& row, char32_t value) { return row.codePoint < value; });
    return (it != std::end(kFoldTable) && it->codePoint == cp) ? it : nullptr;
}
} // namespace

QString caseFold(const QString& text)
{
    // Most names are ASCII: they are folded in one pass into a text of their own length.
    const qsizetype size = text.size();
    // The ASCII prefix is written in place; at the first non-ASCII unit the text is cut to that
    // prefix and then grown by appending.
    QString out(size, Qt::Uninitialized);
    char16_t* const ascii = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
    for (; i < size; ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80)
            break;
        ascii[i] = u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    }
    if (i == size)
        return out;
    out.truncate(i);
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) { // fast path for ASCII
            const char16_t u = c.unicode();
            out.append(QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u));
            continue;
        }
        char32_t cp = c.unicode();
        qsizetype width = 1;
        // A lone surrogate is looked up as the unit it is and copied unchanged when no row
        // matches.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text[i + 1]);
            width = 2;
        }
        if (const FoldRow* row = findFold(cp)) {
            for (char16_t u : row->folded) {
                if (u == 0)
                    break;
                out.append(QChar(u));
            }
        } else {
            // Code points without a fold are copied unchanged, both units of a pair included.
            out.append(text.mid(i, width));
        }
        // Steps over the low surrogate of a pair; the loop's own increment adds the last step.
        i += width - 1;
    }
    return out;
}

} // namespace platform
