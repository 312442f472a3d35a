/*
 * Converts between a registry store's keys and values and .reg script text, in both directions.
 * Export walks a key depth-first through appendKey, writing each value as a quoted text, a dword
 * or hex bytes, and encodeRegFile turns the finished text into file bytes. Text types are held in
 * the store as UTF-8 but travel in hex lines as UTF-16LE with zero terminators, so the helpers
 * here convert between the two forms. Import runs the other way: decodeRegFile picks the encoding,
 * parseRegText turns every line into an ImportStep without touching the store, and importText
 * applies the steps inside one store transaction. The path checks (isRootName, validKeyPath,
 * withinDepth) serve both directions and the command-line tool.
 */
#include "platform/RegFile.h"

#include <QStringDecoder>

#include <optional>

namespace platform {

// Besides naming the root, it is one of the two spellings isRootName accepts.
const QString RegFile::LongRoot = QStringLiteral("HKEY_LOCAL_MACHINE");

namespace {

// Export always writes the version 5 header; import accepts either header as the first non-blank
// line.
const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHeader4 = QStringLiteral("REGEDIT4");
// reg export breaks hex lines once they reach this many characters.
constexpr qsizetype kMaxHexChars = 77;

// UTF-16LE bytes of a text, with a terminating zero character.
QByteArray utf16le(const QString& text)
{
    // Two bytes per UTF-16 code unit, low byte first, plus two zero bytes: "ab" gives 61 00 62 00
    // 00 00. A character outside the BMP passes as its two surrogate units.
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append('\0');
    out.append('\0');
    return out;
}

// Pairs bytes low-first into characters; an odd last byte is dropped. Zero characters are kept, so
// callers see the terminators and must deal with them.
QString fromUtf16le(const QByteArray& bytes)
{
    QString out;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return out;
}

// The stored text of a .reg value of a text type from its UTF-16LE bytes.
QByteArray textFromRegBytes(RegType type, const QByteArray& bytes)
{
    // A multi-string drops the empty parts its terminators leave at the end and keeps single NUL
    // separators. For example, the bytes of "a\0b\0\0" split into "a", "b", "", "" and are stored
    // as "a\0b".
    QString text = fromUtf16le(bytes);
    if (type == RegType::MultiString) {
        QStringList parts = text.split(QChar(u'\0'));
        while (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        return parts.join(QChar(u'\0')).toUtf8();
    }
    // Other text types end at the first zero character, so anything after the terminator is
    // dropped.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text.toUtf8();
}

// The UTF-16LE bytes a .reg file carries for a stored text value.
QByteArray regBytesFromText(RegType type, const QByteArray& data)
{
    // Does the reverse of textFromRegBytes. For a multi-string, each part gets its own terminator
    // and one more follows, so "a\0b" gives 61 00 00 00 62 00 00 00 00 00. Empty data gives only
    // the final 00 00.
    const QString text = QString::fromUtf8(data);
    if (type != RegType::MultiString)
        return utf16le(text);
    QByteArray out;
    if (!text.isEmpty()) {
        for (const QString& part : text.split(QChar(u'\0')))
            out += utf16le(part);
    }
    out.append('\0');
    out.append('\0');
    return out;
}

// A quoted .reg text: backslash and quote escaped, and the characters that would break the line
// (CR, LF, NUL) as \r, \n and \0, which the import reads back.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        // CR, LF and NUL are handled before the general branch, which only puts a backslash in
        // front of a backslash or a quote.
        if (c == u'\r') {
            out.append(QStringLiteral("\\r"));
        } else if (c == u'\n') {
            out.append(QStringLiteral("\\n"));
        } else if (c == QChar(u'\0')) {
            out.append(QStringLiteral("\\0"));
        } else {
            if (c == u'\\' || c == u'"')
                out.append(u'\\');
            out.append(c);
        }
    }
    return out;
}

// "hex:01,02,\<CR LF>  03" as regedit writes it; lineLength is what the line already holds.
QString hexData(const QString& prefix, const QByteArray& bytes, qsizetype lineLength)
{
    // lineLength counts the characters on the current output line. Each byte adds three for its
    // two digits and comma, and a break comes after the comma that reaches kMaxHexChars. With
    // "@=hex:" (6 characters) in front, 24 bytes fit on the first line, since 6 + 3·24 = 78.
    // Continuation lines start at 2 for their indent. The last byte has no comma, and empty bytes
    // give the prefix alone.
    QString out = prefix;
    lineLength += prefix.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += QStringLiteral("%1").arg(quint8(bytes[i]), 2, 16, QChar(u'0'));
        if (i == bytes.size() - 1)
            break;
        out += u',';
        lineLength += 3;
        if (lineLength >= kMaxHexChars) {
            out += QStringLiteral("\\\r\n  ");
            lineLength = 2;
        }
    }
    return out;
}

// One parsed change of an import.
struct ImportStep
{
    // key is the path below the root. value is only used by SetValue (all of it) and DeleteValue
    // (its name).
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    QString key;
    RegValue value;
};

// Reads a quoted .reg text starting at text[*pos] == '"'; *pos moves past the closing quote.
std::optional<QString> readQuoted(const QString& text, qsizetype* pos)
{
    // Returns nullopt when no closing quote follows. A backslash that is the last character is
    // kept as a literal. For example, "a\"b" gives a"b, and *pos ends just past the last quote.
    QString out;
    qsizetype i = *pos + 1;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            *pos = i + 1;
            return out;
        }
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text[++i];
            if (n == u'n')
                out.append(u'\n');
            else if (n == u'r')
                out.append(u'\r');
            else if (n == u'0')
                out.append(QChar(u'\0'));
            else
                out.append(n); // \\ and \" and any other escaped character stand for themselves
            continue;
        }
        out.append(c);
    }
    return std::nullopt;
}

// The caller has already joined continued lines. Empty parts are skipped, so a trailing comma or
// "hex:" with nothing after it gives empty bytes. Each part must have one or two hex digits: "01,
// ff," gives 01 ff, while "100" or "0x1" fails.
std::optional<QByteArray> readHexBytes(QStringView text)
{
    QByteArray out;
    for (QStringView part : text.split(u',')) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        if (!ok || byte > 0xFF || part.size() > 2)
            return std::nullopt;
        out.append(char(byte));
    }
    return out;
}

// The key path below HKEY_LOCAL_MACHINE of a .reg section name; nullopt for other roots.
std::optional<QString> importKeyPath(const QString& name)
{
    // Trailing backslashes are dropped, and a bare root gives the empty path of the root itself.
    // For example, "HKEY_LOCAL_MACHINE\Software\X\" gives "Software\X".
    const qsizetype slash = name.indexOf(u'\\');
    const QString root = slash < 0 ? name : name.left(slash);
    if (!RegFile::isRootName(root))
        return std::nullopt;
    QString path = slash < 0 ? QString() : name.mid(slash + 1);
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path;
}

// Checks the whole script and fills *steps in file order. It stops at the first bad line with
// *error set, possibly after some steps were appended. It writes nothing to any store.
bool parseRegText(const QString& text, QList<ImportStep>* steps, QString* error)
{
    // CR LF is replaced first so that it does not turn into two line ends. Any lone CR left
    // becomes a line end as well.
    QStringList lines = QString(text)
                            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                            .replace(u'\r', u'\n')
                            .split(u'\n');
    // Blank lines before the header are skipped.
    qsizetype n = 0;
    while (n < lines.size() && lines[n].trimmed().isEmpty())
        ++n;
    if (n >= lines.size() || (lines[n].trimmed() != kHeader5 && lines[n].trimmed() != kHeader4)) {
        *error = QStringLiteral(
            "ERROR: The specified file is not a registry script. You can only import registry files.");
        return false;
    }
    // Returns false so that each check can read "return bad(...)". The line number is 1-based and
    // names the first physical line of a continued line.
    const auto bad = [&](qsizetype line, const QString& why) {
        *error =
            QStringLiteral("ERROR: Line %1 of the registry script cannot be read: %2").arg(line + 1).arg(why);
        return false;
    };
    std::optional<QString> currentKey; // nullopt before the first section and inside a [-KEY] section
    // Starts on the line after the header.
    for (++n; n < lines.size(); ++n) {
        const qsizetype first = n;
        QString line = lines[n].trimmed();
        // A line that ends in a backslash goes on in the next one (hex data); a comment or a key
        // line ends where it ends.
        while (line.endsWith(u'\\') && !line.startsWith(u'[') && !line.startsWith(u';') &&
               n + 1 < lines.size()) {
            // The backslash is removed and the next trimmed line is appended, so "01,02,\"
            // followed by "  03" becomes "01,02,03". A last line that ends in a backslash keeps
            // it.
            line.chop(1);
            line += lines[++n].trimmed();
        }
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return bad(first, QStringLiteral("a key name without its closing bracket"));
            // "[-HKLM\A]" is a deletion. Skipping "[-" and "]" leaves "HKLM\A". A plain "[HKLM\A]"
            // skips only the brackets.
            const bool remove = line.startsWith(QStringLiteral("[-"));
            const QString name = line.mid(remove ? 2 : 1, line.size() - (remove ? 3 : 2));
            const auto path = importKeyPath(name);
            if (!path)
                return bad(first, QStringLiteral("only keys of HKEY_LOCAL_MACHINE can be imported"));
            QString why;
            if (!RegFile::validKeyPath(*path, &why))
                return bad(first, why);
            if (remove) {
                // The empty path is the root, which can be created (a no-op section) but not
                // deleted.
                if (path->isEmpty())
                    return bad(first, QStringLiteral("the root key cannot be deleted"));
                steps->append({ImportStep::DeleteKey, *path, {}});
                // Values that follow a deleted key are still checked for syntax, but they are
                // skipped.
                currentKey.reset();
            } else {
                steps->append({ImportStep::CreateKey, *path, {}});
                currentKey = *path;
            }
            continue;
        }
        // A value: @=... or "name"=...
        RegValue value;
        qsizetype pos = 0;
        // "@" names the default value, whose name stays empty.
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (line.startsWith(u'"')) {
            const auto name = readQuoted(line, &pos);
            if (!name)
                return bad(first, QStringLiteral("a value name without its closing quote"));
            value.name = *name;
            if (value.name.size() > RegFile::MaxValueNameLength)
                return bad(first, QStringLiteral("a value name longer than %1 characters")
                                      .arg(RegFile::MaxValueNameLength));
        } else {
            return bad(first, QStringLiteral("neither a key nor a value"));
        }
        // Spaces are allowed on both sides of "=".
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != u'=')
            return bad(first, QStringLiteral("a value without \"=\""));
        ++pos;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        const QString data = line.mid(pos);
        // This check comes after the name and "=" are read, so a bad value line fails even where
        // it would change nothing.
        if (!currentKey)
            continue; // values of a deleted key, or before any key, change nothing (as regedit)
        // "name"=- deletes that value of the current key.
        if (data == QStringLiteral("-")) {
            steps->append({ImportStep::DeleteValue, *currentKey, value});
            continue;
        }
        if (data.startsWith(u'"')) {
            qsizetype end = 0;
            const auto textData = readQuoted(data, &end);
            // Only spaces may follow the closing quote. A quoted value is always stored as String,
            // as UTF-8.
            if (!textData || !data.mid(end).trimmed().isEmpty())
                return bad(first, QStringLiteral("a text without its closing quote"));
            value.type = RegType::String;
            value.data = textData->toUtf8();
        } else if (data.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
            // The "dword:" prefix matches in any letter case. Up to 8 digits are allowed, so
            // "000000001" fails even though its value fits. "dword:00000010" is stored as 10 00 00
            // 00.
            const QString hex = data.mid(6).trimmed();
            bool ok = false;
            const uint v = hex.toUInt(&ok, 16);
            if (!ok || hex.isEmpty() || hex.size() > 8)
                return bad(first, QStringLiteral("a DWORD that is not 1 to 8 hexadecimal digits"));
            value.type = RegType::DWord;
            value.data = RegFile::toLittleEndian(v, 4);
        } else if (data.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive)) {
            const qsizetype colon = data.indexOf(u':');
            if (colon < 0)
                return bad(first, QStringLiteral("hex data without \":\""));
            // The text between "hex" and the colon gives the type: empty means Binary, while "(b)"
            // is read in base 16 as type 11.
            const QString kind = data.left(colon).mid(3);
            int type = int(RegType::Binary);
            if (!kind.isEmpty()) {
                bool ok = false;
                if (!kind.startsWith(u'(') || !kind.endsWith(u')'))
                    return bad(first, QStringLiteral("a hex type that is not hex(N)"));
                type = kind.mid(1, kind.size() - 2).toInt(&ok, 16);
                if (!ok || type < 0)
                    return bad(first, QStringLiteral("a hex type that is not hex(N)"));
            }
            const auto bytes = readHexBytes(QStringView(data).mid(colon + 1));
            if (!bytes)
                return bad(first, QStringLiteral("hex data that are not bytes in hexadecimal"));
            value.type = RegType(type);
            // For types isTextType accepts, the UTF-16LE bytes become the store's UTF-8 form. All
            // other types keep the bytes as they are.
            value.data = isTextType(value.type) ? textFromRegBytes(value.type, *bytes) : *bytes;
        } else {
            return bad(first, QStringLiteral("data of an unknown form"));
        }
        steps->append({ImportStep::SetValue, *currentKey, value});
    }
    return true;
}

// Returns false at the first step the store refuses. The caller's transaction then takes back what
// came before.
bool applySteps(RegistryStore& store, const QList<ImportStep>& steps)
{
    // Values of one key that follow each other go in one step.
    for (qsizetype i = 0; i < steps.size();) {
        const ImportStep& s = steps[i];
        bool ok = true;
        if (s.kind == ImportStep::SetValue) {
            QList<RegValue> batch;
            qsizetype j = i;
            // A run ends at a step of another kind or another key. Set A.x, Set A.y, Set B.z gives
            // batches {x, y} and {z}.
            for (; j < steps.size() && steps[j].kind == ImportStep::SetValue && steps[j].key == s.key; ++j)
                batch.append(steps[j].value);
            ok = store.setValues(s.key, batch);
            i = j;
        } else {
            if (s.kind == ImportStep::CreateKey)
                ok = store.createKey(s.key);
            else if (s.kind == ImportStep::DeleteKey)
                ok = store.deleteKey(s.key) || !store.keyExists(s.key);
            else
                ok = store.deleteValue(s.key, s.value.name) || !store.value(s.key, s.value.name);
            ++i;
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString RegFile::joinPath(const QString& a, const QString& b)
{
    // An empty a is the root: joinPath("", "X") is "X".
    return a.isEmpty() ? b : a + u'\\' + b;
}

quint64 RegFile::littleEndian(const QByteArray& bytes)
{
    quint64 v = 0;
    // The last byte becomes the highest, so 78 56 34 12 gives 0x12345678. Empty bytes give 0, and
    // bytes beyond the eighth shift earlier ones out.
    for (qsizetype i = bytes.size() - 1; i >= 0; --i)
        v = (v << 8) | quint8(bytes[i]);
    return v;
}

QByteArray RegFile::toLittleEndian(quint64 v, int size)
{
    // The lowest size bytes of v, lowest first. Higher bytes are dropped: 0x1_0000_0001 with size
    // 4 gives 01 00 00 00.
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) {
        out[i] = char(v & 0xFF);
        v >>= 8;
    }
    return out;
}

bool RegFile::isRootName(const QString& root)
{
    return root.compare(LongRoot, Qt::CaseInsensitive) == 0 ||
           root.compare(u"HKLM", Qt::CaseInsensitive) == 0;
}

bool RegFile::validKeyPath(const QString& keyPath, QString* why)
{
    // The empty path is the root, which is always valid. *why is set only on failure.
    if (keyPath.isEmpty())
        return true;
    const QStringList parts = keyPath.split(u'\\');
    // The depth counts parts, so "A\B" is two levels deep.
    if (parts.size() > MaxKeyDepth) {
        *why = QStringLiteral("a key more than %1 levels deep").arg(MaxKeyDepth);
        return false;
    }
    for (const QString& part : parts) {
        if (part.isEmpty()) {
            *why = QStringLiteral("a key name with an empty part");
            return false;
        }
        if (part.size() > MaxKeyNameLength) {
            *why = QStringLiteral("a key name longer than %1 characters").arg(MaxKeyNameLength);
            return false;
        }
    }
    return true;
}

bool RegFile::withinDepth(const QString& keyPath)
{
    // n backslashes mean n + 1 levels, so this agrees with the part count in validKeyPath. The
    // empty root path passes.
    return keyPath.count(u'\\') < MaxKeyDepth;
}

bool RegFile::isSecretValueName(const QString& name)
{
    static const QStringList secrets = {QStringLiteral("Private128"), QStringLiteral("Secret128"),
                                        QStringLiteral("Secret64"), QStringLiteral("Secret")};
    // The whole name must match, in any letter case; "MySecret" does not.
    return secrets.contains(name, Qt::CaseInsensitive);
}

std::optional<RegFile::Export> RegFile::fileText(RegistryStore& store, const QString& keyPath,
                                                 const QString& shownPath, QString* error)
{
    Export result;
    // The header and one blank line, then the sections.
    result.text = kHeader5 + QStringLiteral("\r\n\r\n");
    // A partly built text is thrown away on error, so a caller gets the whole tree or nothing.
    if (!appendKey(store, keyPath, shownPath, &result, error))
        return std::nullopt;
    return result;
}

// Writes the key's section and values, then recurses into each subkey in the order subKeys gives.
// The section path is built by appending each subkey name to shownPath. Stops at the first key
// that cannot be written.
bool RegFile::appendKey(RegistryStore& store, const QString& keyPath, const QString& shownPath, Export* out,
                        QString* error)
{
    // A section name is one line and has no escapes: a key whose name breaks the line cannot be
    // written so that an import gives it back.
    if (shownPath.contains(u'\r') || shownPath.contains(u'\n')) {
        *error = QStringLiteral("The key %1 has a line break in its name and cannot be exported.")
                     .arg(QString(shownPath).replace(u'\r', u' ').replace(u'\n', u' '));
        return false;
    }
    if (!withinDepth(keyPath)) {
        *error = QStringLiteral("The key %1... is more than %2 levels deep and cannot be exported.")
                     .arg(shownPath.left(200))
                     .arg(MaxKeyDepth);
        return false;
    }
    QString& text = out->text;
    // The section name is written unescaped, which is why line breaks are refused above.
    text += u'[' + shownPath + QStringLiteral("]\r\n");
    for (const RegValue& v : store.values(keyPath)) {
        // Once set, the flag stays set for the rest of the export.
        out->holdsSecret = out->holdsSecret || isSecretValueName(v.name);
        const QString name = v.name.isEmpty() ? QStringLiteral("@") : u'"' + escaped(v.name) + u'"';
        QString line = name + u'=';
        const QString data = QString::fromUtf8(v.data);
        // A String is written as quoted text only when it has no CR, LF or NUL. Otherwise it goes
        // to the hex(N) form with its type number.
        if (v.type == RegType::String && !data.contains(u'\r') && !data.contains(u'\n') &&
            !data.contains(QChar(u'\0'))) {
            line += u'"' + escaped(data) + u'"';
        } else if (v.type == RegType::DWord && v.data.size() == 4) {
            line += QStringLiteral("dword:%1").arg(littleEndian(v.data), 8, 16, QChar(u'0'));
        } else {
            // Binary uses "hex:". Every other type gets its number in lowercase hex without
            // padding, so type 11 gives "hex(b):".
            const QString prefix = v.type == RegType::Binary
                                       ? QStringLiteral("hex:")
                                       : QStringLiteral("hex(%1):").arg(int(v.type), 0, 16);
            const QByteArray bytes = isTextType(v.type) ? regBytesFromText(v.type, v.data) : v.data;
            // The length of "name=" is passed so that the first line wraps at the same width as
            // the following ones.
            line += hexData(prefix, bytes, line.size());
        }
        text += line + QStringLiteral("\r\n");
    }
    // A blank line closes every section, including a key without values.
    text += QStringLiteral("\r\n");
    for (const QString& sub : store.subKeys(keyPath)) {
        if (!appendKey(store, joinPath(keyPath, sub), shownPath + u'\\' + sub, out, error))
            return false;
    }
    return true;
}

QByteArray RegFile::encodeRegFile(const QString& text)
{
    // The UTF-16LE byte-order mark, followed by the text.
    QByteArray out("\xFF\xFE", 2);
    const QByteArray body = utf16le(text);
    out += body.left(body.size() - 2); // no terminating zero in a file
    return out;
}

QString RegFile::decodeRegFile(const QByteArray& bytes)
{
    // The checks go in order: the UTF-16LE mark, the UTF-16BE mark, the UTF-8 mark, unmarked
    // UTF-16LE, a REGEDIT4 header, and finally UTF-8.
    if (bytes.startsWith("\xFF\xFE"))
        return fromUtf16le(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // No mark: UTF-16LE shows as zero bytes after ASCII letters.
    if (bytes.size() >= 4 && bytes[0] != '\0' && bytes[1] == '\0' && bytes[3] == '\0')
        return fromUtf16le(bytes);
    // REGEDIT4 files are in the ANSI code page (Windows-1252 for the languages this program ships).
    if (bytes.trimmed().startsWith(kHeader4.toLatin1())) {
        QStringDecoder ansi("windows-1252");
        // The decoder is invalid when the Qt build has no such codec, and Latin-1 is used instead.
        if (ansi.isValid())
            return ansi.decode(bytes);
        return QString::fromLatin1(bytes);
    }
    // This also covers version 5 text saved as UTF-8 without a mark.
    return QString::fromUtf8(bytes);
}

bool RegFile::importText(RegistryStore& store, const QString& text, QString* error)
{
    QList<ImportStep> steps;
    // The whole script is parsed before anything is written, so a syntax error changes nothing.
    if (!parseRegText(text, &steps, error))
        return false;
    // The whole script is one change: a step that fails takes back every step before it.
    const bool applied = store.transaction([&] { return applySteps(store, steps); });
    if (!applied)
        *error = QStringLiteral("ERROR: Error accessing the registry: ") + store.lastErrorText();
    return applied;
}

} // namespace platform
