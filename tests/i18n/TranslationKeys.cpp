/*
 * Scans a source tree for the texts that reach translation calls and reports each text with the
 * file:line places where it appears. Scanner reads every .cpp and .h below the directory in sorted
 * path order and lexes each file into a copy with comments blanked and literal contents turned to
 * x, so bracket and comma searches see only code. It then finds function bodies and file-level
 * literal constants. findWrappers grows the wrapper list from Translate and TranslateLater: a
 * function that passes one of its own parameters into a wrapper argument becomes a wrapper too,
 * until a pass adds nothing new. keys then gathers literals, constants and range-for values from
 * every wrapper argument.
 */
#include "TranslationKeys.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// value holds the decoded text of an ordinary string literal, or the undecoded body of a raw
// string; character literals are never recorded.
struct Literal
{
    qsizetype begin = 0; // opening quote (or prefix) in the file
    qsizetype end = 0;   // one past the closing quote
    QString value;
};

// code always has the same length as text, so any position found in code also indexes text, which
// keys relies on when it counts newlines to get a line number.
struct SourceFile
{
    QString path;
    QString text;
    // The text with comments blanked and the contents of literals replaced, positions kept.
    QString code;
    QList<Literal> literals;
    // Constants of a header are visible in every file, and only headers are searched by
    // declaredInHeader.
    bool header = false;
};

// bodyBegin is the opening brace and bodyEnd its matching closing brace in code; params holds one
// entry per top-level parameter, empty where no name could be read.
struct Function
{
    QString name;
    QStringList params;
    qsizetype bodyBegin = 0;
    qsizetype bodyEnd = 0;
    // Set when the parameter list follows a capture list; such a function gets a name only from
    // name = [...](...), and is never looked up in headers.
    bool lambda = false;
};

bool isIdent(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Turns C escape sequences into their characters, so a\tb with a real backslash becomes a, tab, b;
// a lone backslash at the very end is kept as it is.
QString decodeEscapes(const QString& raw)
{
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar e = raw[++i];
        switch (e.unicode()) {
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        // Only a single 0 is read, so any digits that follow stay ordinary characters.
        case '0':
            out += QChar(0);
            break;
        // Reads as many hex digits as follow, so \x7Fz reads 7F and leaves z as the next
        // character.
        case 'x': {
            qsizetype j = i + 1;
            while (j < raw.size() && QStringLiteral("0123456789abcdefABCDEF").contains(raw[j]))
                ++j;
            out += QChar(raw.mid(i + 1, j - i - 1).toUInt(nullptr, 16));
            // i is left on the last hex digit, so the loop's ++i moves past it.
            i = j - 1;
            break;
        }
        case 'u':
            out += QChar(raw.mid(i + 1, 4).toUInt(nullptr, 16));
            i += 4;
            break;
        // Any other escaped character, such as a quote or a backslash, stands for itself.
        default:
            out += e;
            break;
        }
    }
    return out;
}

// Blanks comments and literal contents; notes the literals.
void lex(SourceFile& f)
{
    const QString& t = f.text;
    // code starts as a full copy, and every blanking below writes in place, keeping positions
    // aligned with text.
    f.code = t;
    qsizetype i = 0;
    while (i < t.size()) {
        // Line comment: blanked up to, but not including, the newline, so line counts stay right.
        if (t[i] == u'/' && i + 1 < t.size() && t[i + 1] == u'/') {
            while (i < t.size() && t[i] != u'\n')
                f.code[i++] = u' ';
        } else if (t[i] == u'/' && i + 1 < t.size() && t[i + 1] == u'*') {
            // Block comment: an unclosed one runs to the end of the file; newlines inside are
            // kept.
            const qsizetype end = t.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? t.size() : end + 2;
            for (; i < stop; ++i)
                if (f.code[i] != u'\n')
                    f.code[i] = u' ';
        } else if (t[i] == u'R' && i + 1 < t.size() && t[i + 1] == u'"' &&
                   (i == 0 || !isIdent(t[i - 1]) || t[i - 1] == u'u' || t[i - 1] == u'8')) {
            // Raw string: the closing sequence is ) plus the delimiter plus a quote. The test
            // before it accepts u8R and uR prefixes but rejects an R that ends a longer
            // identifier.
            const qsizetype open = t.indexOf(u'(', i + 2);
            const QString delim = u')' + t.mid(i + 2, open - i - 2) + u'"';
            const qsizetype close = t.indexOf(delim, open);
            const qsizetype stop = close < 0 ? t.size() : close + delim.size();
            f.literals.append({i, stop, t.mid(open + 1, close - open - 1)});
            // Everything between the R and the final quote becomes x, so the R and the closing
            // quote stay visible in code.
            for (qsizetype j = i + 1; j < stop - 1; ++j)
                f.code[j] = u'x';
            i = stop;
        } else if (t[i] == u'"' || (t[i] == u'\'' && !(i > 0 && t[i - 1].isDigit()))) {
            const QChar quote = t[i];
            qsizetype j = i + 1;
            // Stops at a newline too, so an unterminated literal cannot swallow the rest of the
            // file; a backslash skips the character it escapes.
            while (j < t.size() && t[j] != quote && t[j] != u'\n')
                j += t[j] == u'\\' ? 2 : 1;
            if (quote == u'"')
                f.literals.append({i, j + 1, decodeEscapes(t.mid(i + 1, j - i - 1))});
            for (qsizetype k = i + 1; k < j && k < t.size(); ++k)
                f.code[k] = u'x';
            i = j + 1;
        } else {
            ++i;
        }
    }
}

// The position of the bracket that matches the one at pos (searching forward or backward).
qsizetype match(const QString& code, qsizetype pos)
{
    // pos must hold a bracket: an opening one searches forward, a closing one backward, and only
    // brackets of the same kind are counted. Returns -1 when there is no partner.
    static const QString opens = QStringLiteral("([{");
    static const QString closes = QStringLiteral(")]}");
    const qsizetype kindOpen = opens.indexOf(code[pos]);
    const bool forward = kindOpen >= 0;
    const qsizetype kind = forward ? kindOpen : closes.indexOf(code[pos]);
    int depth = 0;
    for (qsizetype i = pos; i >= 0 && i < code.size(); i += forward ? 1 : -1) {
        if (code[i] == opens[kind])
            depth += forward ? 1 : -1;
        else if (code[i] == closes[kind])
            depth += forward ? -1 : 1;
        // The bracket at pos sets depth to 1 first, so depth returns to 0 only at its partner: in
        // f(a(b)) from index 1 depth goes 1, 2, 1, 0 and index 6 is returned.
        if (depth == 0)
            return i;
    }
    return -1;
}

// Splits the text between brackets at its top-level commas: [begin, end) spans.
QList<QPair<qsizetype, qsizetype>> splitArgs(const QString& code, qsizetype open, qsizetype close)
{
    QList<QPair<qsizetype, qsizetype>> spans;
    qsizetype start = open + 1;
    int depth = 0;
    // All three kinds of bracket share one depth, and literal contents are already x, so commas
    // inside strings, calls or braces never split.
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar c = code[i];
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if (c == u')' || c == u']' || c == u'}')
            --depth;
        else if (c == u',' && depth == 0) {
            spans.append({start, i});
            start = i + 1;
        }
    }
    // A blank list yields no span, so f() has no arguments while f(a, b) has two.
    if (!code.mid(open + 1, close - open - 1).trimmed().isEmpty())
        spans.append({start, close});
    return spans;
}

// Reduces a declaration such as const QString& name = {} to name: the default value is cut at the
// first =, then the last identifier, optionally followed by [], is taken. Text ending in anything
// else, such as a bare type's &, gives an empty string.
QString lastIdentifier(QString text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq >= 0)
        text = text.left(eq);
    static const QRegularExpression ident(QStringLiteral("([A-Za-z_]\\w*)\\s*(\\[\\s*\\])?\\s*$"));
    const QRegularExpressionMatch m = ident.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

QList<Function> functions(const SourceFile& f)
{
    // Words that can stand before ( ... ) { without naming a function, as in if (x) {.
    static const QSet<QString> notFunctions{QStringLiteral("if"),     QStringLiteral("for"),
                                            QStringLiteral("while"),  QStringLiteral("switch"),
                                            QStringLiteral("catch"),  QStringLiteral("return"),
                                            QStringLiteral("sizeof"), QStringLiteral("decltype")};
    static const QSet<QString> trailing{QStringLiteral("const"), QStringLiteral("override"),
                                        QStringLiteral("noexcept"), QStringLiteral("mutable"),
                                        QStringLiteral("final")};
    QList<Function> result;
    const QString& code = f.code;
    // Every { is a candidate body; walking back over blanks and trailing qualifiers such as const
    // must reach a ) for it to count.
    for (qsizetype b = code.indexOf(u'{'); b >= 0; b = code.indexOf(u'{', b + 1)) {
        qsizetype p = b - 1;
        while (true) {
            while (p >= 0 && code[p].isSpace())
                --p;
            qsizetype q = p;
            while (q >= 0 && isIdent(code[q]))
                --q;
            if (q < p && trailing.contains(code.mid(q + 1, p - q))) {
                p = q;
                continue;
            }
            break;
        }
        if (p < 0 || code[p] != u')')
            continue;
        const qsizetype open = match(code, p);
        // No matching ( or nothing before it to give a name.
        if (open <= 0)
            continue;
        qsizetype n = open - 1;
        while (n >= 0 && code[n].isSpace())
            --n;
        Function fn;
        // A ] right before the parameter list is a capture list, so this is a lambda.
        if (n >= 0 && code[n] == u']') {
            fn.lambda = true;
            qsizetype lb = match(code, n) - 1;
            while (lb >= 0 && code[lb].isSpace())
                --lb;
            if (lb >= 0 && code[lb] == u'=') {
                --lb;
                while (lb >= 0 && code[lb].isSpace())
                    --lb;
                qsizetype s = lb;
                while (s >= 0 && isIdent(code[s]))
                    --s;
                fn.name = code.mid(s + 1, lb - s);
            }
        } else {
            qsizetype s = n;
            while (s >= 0 && isIdent(code[s]))
                --s;
            fn.name = code.mid(s + 1, n - s);
            // Control words, empty names and names starting with a digit are skipped.
            if (fn.name.isEmpty() || notFunctions.contains(fn.name) || fn.name[0].isDigit())
                continue;
        }
        // Unnamed parameters add an empty entry, so each name keeps the position a wrapper index
        // refers to.
        for (const auto& [from, to] : splitArgs(code, open, p))
            fn.params.append(lastIdentifier(code.mid(from, to - from)));
        fn.bodyBegin = b;
        fn.bodyEnd = match(code, b);
        if (fn.bodyEnd < 0)
            continue;
        result.append(fn);
    }
    return result;
}

// A function together with the zero-based position of the argument whose text is translated.
struct Wrapper
{
    QString name;
    int index = 0;
    QString file; // empty: every file
    bool operator==(const Wrapper& o) const { return name == o.name && index == o.index && file == o.file; }
};

class Scanner
{
public:
    // Files that cannot be opened are skipped. A file's functions are found before its constants,
    // because constants inside function bodies are ignored, and findWrappers needs every file's
    // functions.
    explicit Scanner(const QString& dir)
    {
        QDirIterator it(dir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths.append(it.next());
        paths.sort();
        for (const QString& path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            SourceFile f;
            f.path = QDir(dir).relativeFilePath(path);
            f.text = QString::fromUtf8(file.readAll());
            f.header = path.endsWith(QStringLiteral(".h"));
            lex(f);
            m_files.append(f);
        }
        for (const SourceFile& f : std::as_const(m_files)) {
            m_functions.append(functions(f));
            // constLast is the list just appended for this same file.
            collectConstants(f, m_functions.constLast());
        }
        findWrappers();
    }

    // Each distinct text appears once, in first-seen order, with all its places; the line is one
    // more than the count of newlines before the argument's start, so an argument after two
    // newlines gives path:3.
    QList<TranslationKeys::Key> keys() const
    {
        QList<TranslationKeys::Key> result;
        QMap<QString, qsizetype> index;
        const auto add = [&](const QString& text, const SourceFile& f, qsizetype at) {
            const QString place = f.path + u':' + QString::number(f.text.left(at).count(u'\n') + 1);
            if (!index.contains(text)) {
                index.insert(text, result.size());
                result.append({text, {}});
            }
            result[index.value(text)].places.append(place);
        };
        for (qsizetype fi = 0; fi < m_files.size(); ++fi) {
            const SourceFile& f = m_files[fi];
            forEachArgument(fi, [&](qsizetype from, qsizetype to) {
                for (const QString& text : literalGroups(f, from, to))
                    add(text, f, from);
                static const QRegularExpression ident(QStringLiteral("\\b([A-Za-z_]\\w*)\\b"));
                // An identifier followed by ( is a call, not a variable, and is skipped.
                for (const QRegularExpressionMatch& m : ident.globalMatch(f.code.mid(from, to - from))) {
                    if (isCall(f.code, from + m.capturedEnd(1)))
                        continue;
                    // The file's own constant path#name is tried before a header's #name, so a
                    // .cpp constant hides a header one of the same name.
                    for (const QString& scope : {f.path, QString()}) {
                        const QString name = scope + u'#' + m.captured(1);
                        if (m_constants.contains(name)) {
                            add(m_constants.value(name), f, from);
                            break;
                        }
                    }
                    for (const QString& text : loopTexts(fi, from + m.capturedStart(1), m.captured(1)))
                        add(text, f, from);
                }
            });
        }
        return result;
    }

    // Formats each wrapper as Translate#0, or as name#index in path when it applies to one file
    // only.
    QStringList wrapperNames() const
    {
        QStringList out;
        for (const Wrapper& w : m_wrappers)
            out.append(w.name + u'#' + QString::number(w.index) +
                       (w.file.isEmpty() ? QString() : QStringLiteral(" in ") + w.file));
        return out;
    }

private:
    QList<SourceFile> m_files;
    QList<QList<Function>> m_functions;
    // Translate, and the mark of a text that reaches it later by way of a variable.
    QList<Wrapper> m_wrappers{{QStringLiteral("Translate"), 0, {}},
                              {QStringLiteral("TranslateLater"), 0, {}}};
    QMap<QString, QString> m_constants;

    static bool isCall(const QString& code, qsizetype after)
    {
        while (after < code.size() && code[after].isSpace())
            ++after;
        return after < code.size() && code[after] == u'(';
    }

    // Adjacent literals (with only blanks, literal prefixes and suffixes between them) form one text.
    static QStringList literalGroups(const SourceFile& f, qsizetype from, qsizetype to)
    {
        QStringList texts;
        qsizetype lastEnd = -1;
        for (const Literal& l : f.literals) {
            // Only literals wholly inside [from, to) count.
            if (l.begin < from || l.end > to)
                continue;
            const QString between = lastEnd < 0 ? QString() : f.code.mid(lastEnd, l.begin - lastEnd);
            static const QRegularExpression glue(QStringLiteral("^(\\s|_s|_L1|u8|u|L|U)*$"));
            // Glue joins "a" "b" into ab, while "a", "b" give two texts because a comma is not
            // glue.
            if (lastEnd >= 0 && glue.match(between).hasMatch())
                texts.last() += l.value;
            else
                texts.append(l.value);
            lastEnd = l.end;
        }
        return texts;
    }

    // Names defined outside functions as nothing but literals: kText = "..." "...",
    // Name{QStringLiteral("...")}. Those of a .cpp file count in that file only.
    void collectConstants(const SourceFile& f, const QList<Function>& inFile)
    {
        // Matches a name with optional [], then = or {, an optional QString call and literal
        // prefix, then the opening quote of the first literal.
        static const QRegularExpression def(
            QStringLiteral("\\b([A-Za-z_]\\w*)\\s*(\\[\\s*\\])?\\s*(=|\\{)\\s*((QStringLiteral|QLatin1String|"
                           "QString::fromLatin1|QString::fromUtf8)\\s*\\(\\s*)?(u8|u|L)?\""));
        for (const QRegularExpressionMatch& m : def.globalMatch(f.code)) {
            qsizetype end = m.capturedStart(0);
            qsizetype depth = 0;
            // Scans to the end of the definition: a ; or , at depth 0 or 1, which lets Name{...}
            // count its own braces, or a closing bracket that leaves the definition.
            while (end < f.code.size()) {
                const QChar c = f.code[end];
                if (c == u'(' || c == u'{')
                    ++depth;
                else if ((c == u')' || c == u'}') && --depth < 0)
                    break;
                else if ((c == u';' || c == u',') && depth <= 1)
                    break;
                ++end;
            }
            const QStringList groups = literalGroups(f, m.capturedStart(0), end);
            static const QRegularExpression onlyLiterals(
                QStringLiteral("^\\s*(\\[\\s*\\])?\\s*[={]\\s*((QStringLiteral|QLatin1String|QString::"
                               "fromLatin1|QString::fromUtf8)"
                               "\\s*\\()?[\\sx\"uL8]*(\\)|_s|_L1)?\\s*\\}?\\s*$"));
            // rest must hold nothing but literals and their wrapping, so kA = "x" + other is not a
            // constant.
            const QString rest = f.code.mid(m.capturedEnd(1), end - m.capturedEnd(1));
            const bool local = std::any_of(inFile.begin(), inFile.end(), [&](const Function& fn) {
                return fn.bodyBegin < m.capturedStart(0) && m.capturedStart(0) < fn.bodyEnd;
            });
            const QString name = (f.header ? QString() : f.path) + u'#' + m.captured(1);
            // Only a single joined text qualifies, and the first definition of a name wins.
            if (!local && groups.size() == 1 && onlyLiterals.match(rest).hasMatch() &&
                !m_constants.contains(name))
                m_constants.insert(name, groups.constFirst());
        }
    }

    // The texts a range-for over a braced list of literals gives the identifier at pos, when it is
    // that loop's variable or one of its structured bindings:
    // for (const char* c : {"A", "B"}) or for (const auto& [name, caption] : {pair{"N", "A"}, ...}).
    QStringList loopTexts(qsizetype fi, qsizetype pos, const QString& ident) const
    {
        const SourceFile& f = m_files[fi];
        static const QRegularExpression forHead(QStringLiteral("\\bfor\\s*\\("));
        QStringList texts;
        // Each for head before pos is tried; the identifier must lie after the head's ) and before
        // the end of the loop body.
        for (const QRegularExpressionMatch& m : forHead.globalMatch(f.code.left(pos))) {
            const qsizetype open = m.capturedEnd(0) - 1;
            const qsizetype close = match(f.code, open);
            if (close < 0 || close > pos)
                continue;
            qsizetype body = close + 1;
            while (body < f.code.size() && f.code[body].isSpace())
                ++body;
            // Without braces the body ends at the next semicolon.
            const qsizetype bodyEnd = f.code[body] == u'{' ? match(f.code, body) : f.code.indexOf(u';', body);
            if (bodyEnd < pos)
                continue;
            const QString head = f.code.mid(open + 1, close - open - 1);
            // The range colon is a lone :, not part of ::.
            static const QRegularExpression colon(QStringLiteral("(?<!:):(?!:)"));
            const qsizetype c = head.indexOf(colon);
            if (c < 0)
                continue;
            // listOpen is the first non-blank character after the colon; only a braced list
            // counts.
            const qsizetype listOpen =
                open + 1 + c + 1 + (head.mid(c + 1).size() - head.mid(c + 1).trimmed().size());
            if (f.code[listOpen] != u'{')
                continue;
            const QString decl = head.left(c);
            int binding = -1;
            // Structured binding: the identifier's position among the bracketed names picks which
            // part of each element to read.
            const qsizetype bracket = decl.indexOf(u'[');
            if (bracket >= 0) {
                const QStringList names = decl.mid(bracket + 1, decl.indexOf(u']') - bracket - 1).split(u',');
                for (qsizetype i = 0; i < names.size(); ++i)
                    if (names[i].trimmed() == ident)
                        binding = int(i);
                if (binding < 0)
                    continue;
            } else if (lastIdentifier(decl) != ident) {
                continue;
            }
            // A plain variable takes every element's literals; a binding splits each element's own
            // braces or parentheses and takes its part, so caption in [name, caption] over
            // pair{"N", "A"} gives A.
            for (const auto& [from, to] : splitArgs(f.code, listOpen, match(f.code, listOpen))) {
                if (binding < 0) {
                    texts << literalGroups(f, from, to);
                    continue;
                }
                qsizetype inner = from;
                while (inner < to && f.code[inner] != u'{' && f.code[inner] != u'(')
                    ++inner;
                if (inner >= to)
                    continue;
                const auto parts = splitArgs(f.code, inner, match(f.code, inner));
                if (binding < parts.size())
                    texts << literalGroups(f, parts[binding].first, parts[binding].second);
            }
        }
        return texts;
    }

    bool applies(const Wrapper& w, const SourceFile& f) const { return w.file.isEmpty() || w.file == f.path; }

    // Calls argument spans of every wrapper that applies in file fi.
    template <typename Fn> void forEachArgument(qsizetype fi, Fn&& fn) const
    {
        const SourceFile& f = m_files[fi];
        for (const Wrapper& w : m_wrappers) {
            if (!applies(w, f))
                continue;
            // The name may carry qualifiers such as ns::Translate but must not be the tail of a
            // longer word; a new regex is built for each wrapper.
            const QRegularExpression call(QStringLiteral("(?<![\\w])(?:\\w+::)*") +
                                          QRegularExpression::escape(w.name) + QStringLiteral("\\s*\\("));
            for (const QRegularExpressionMatch& m : call.globalMatch(f.code)) {
                const qsizetype open = m.capturedEnd(0) - 1;
                const qsizetype close = match(f.code, open);
                if (close < 0)
                    continue;
                const auto args = splitArgs(f.code, open, close);
                // Calls with fewer arguments than the wrapper's index are skipped.
                if (w.index < args.size())
                    fn(args[w.index].first, args[w.index].second);
            }
        }
    }

    // True when any header has the name followed by (, whether as a declaration or as a call.
    bool declaredInHeader(const QString& name) const
    {
        const QRegularExpression use(QStringLiteral("\\b") + QRegularExpression::escape(name) +
                                     QStringLiteral("\\s*\\("));
        for (const SourceFile& f : m_files) {
            if (f.header && use.match(f.code).hasMatch())
                return true;
        }
        return false;
    }

    // Repeats until a full pass over all files adds nothing, since each new wrapper can expose
    // more. With void say(QString t) { Translate(t); }, say#0 becomes a wrapper, so literals
    // passed to say become keys.
    void findWrappers()
    {
        for (bool grew = true; grew;) {
            grew = false;
            for (qsizetype fi = 0; fi < m_files.size(); ++fi) {
                const SourceFile& f = m_files[fi];
                QList<Wrapper> found;
                forEachArgument(fi, [&](qsizetype from, qsizetype to) {
                    static const QRegularExpression ident(QStringLiteral("\\b([A-Za-z_]\\w*)\\b"));
                    for (const QRegularExpressionMatch& m : ident.globalMatch(f.code.mid(from, to - from))) {
                        if (const std::optional<Wrapper> w = parameterOf(fi, from, m.captured(1)))
                            found.append(*w);
                    }
                });
                for (const Wrapper& w : found) {
                    // Equality compares name, index and file, so the same function counted in a
                    // different file is a separate wrapper.
                    if (!m_wrappers.contains(w)) {
                        m_wrappers.append(w);
                        grew = true;
                    }
                }
            }
        }
    }

    // The function (and parameter number) whose parameter the identifier at pos is, directly or as
    // the variable of a range-for over it; the innermost function first.
    std::optional<Wrapper> parameterOf(qsizetype fi, qsizetype pos, const QString& ident) const
    {
        const SourceFile& f = m_files[fi];
        QList<const Function*> enclosing;
        for (const Function& fn : m_functions[fi]) {
            if (fn.bodyBegin < pos && pos < fn.bodyEnd)
                enclosing.append(&fn);
        }
        // Nested bodies start later, so sorting by bodyBegin, highest first, puts the innermost
        // function first.
        std::sort(enclosing.begin(), enclosing.end(),
                  [](const Function* a, const Function* b) { return a->bodyBegin > b->bodyBegin; });
        for (const Function* fn : enclosing) {
            QString name = ident;
            // for (x : list) maps x back to list, also through std::as_const; when several loops
            // use the same variable, the last one in the body wins.
            static const QRegularExpression rangeFor(QStringLiteral(
                "for\\s*\\([^;:()]*\\b(\\w+)\\s*:\\s*(?:std::as_const\\s*\\()?\\s*(\\w+)\\s*\\)?\\s*\\)"));
            for (const QRegularExpressionMatch& m :
                 rangeFor.globalMatch(f.code.mid(fn->bodyBegin, fn->bodyEnd - fn->bodyBegin))) {
                if (m.captured(1) == ident)
                    name = m.captured(2);
            }
            const qsizetype index = fn->params.indexOf(name);
            if (index >= 0) {
                // A parameter of an unnamed lambda cannot be followed, so the search ends here
                // rather than trying outer functions.
                if (fn->name.isEmpty())
                    return std::nullopt;
                // Named non-lambda functions that appear in a header apply in every file; all
                // others apply only in this one.
                const bool global = !fn->lambda && declaredInHeader(fn->name);
                return Wrapper{fn->name, int(index), global ? QString() : f.path};
            }
        }
        return std::nullopt;
    }
};

} // namespace

QList<TranslationKeys::Key> TranslationKeys::scan(const QString& sourceDir)
{
    // A new Scanner reads and analyses the whole tree on every call.
    return Scanner(sourceDir).keys();
}

QStringList TranslationKeys::wrappers(const QString& sourceDir)
{
    return Scanner(sourceDir).wrapperNames();
}
