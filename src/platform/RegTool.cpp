/*
 * Runs a reg-style command-line tool over a RegistryStore. run() picks a subcommand by its
 * lowercased first argument, and the subcommand reads its own options. The key-taking subcommands
 * check the key name through parseKey, then get a store from m_opener, asking for write access
 * only when they change something. Messages go to m_io's out and err, questions go through
 * confirm, and every command returns 0 or 1. Export and import leave the .reg format to RegFile.
 * m_tooDeep is cleared when a query starts and set by tooDeep, so a query can finish its output
 * and still fail.
 */
#include "platform/RegTool.h"

#include "platform/Platform.h"
#include "platform/RegFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace platform {

namespace {

// These texts are the tool's exact console output.
const QString kCompleted = QStringLiteral("The operation completed successfully.");
const QString kNotFound =
    QStringLiteral("ERROR: The system was unable to find the specified registry key or value.");
const QString kCanceled = QStringLiteral("The operation was canceled by the user.");
const QString kDefaultName = QStringLiteral("(Default)");
const QString kValueNotSet = QStringLiteral("(value not set)");
const QString kIndent = QStringLiteral("    ");

struct TypeRow
{
    RegType type;
    const char16_t* name;
};

// Used for lookup in both directions. A type missing from the table is shown as its number.
const TypeRow kTypes[] = {
    {RegType::None, u"REG_NONE"},
    {RegType::String, u"REG_SZ"},
    {RegType::ExpandString, u"REG_EXPAND_SZ"},
    {RegType::Binary, u"REG_BINARY"},
    {RegType::DWord, u"REG_DWORD"},
    {RegType(5), u"REG_DWORD_BIG_ENDIAN"},
    {RegType(6), u"REG_LINK"},
    {RegType::MultiString, u"REG_MULTI_SZ"},
    {RegType(8), u"REG_RESOURCE_LIST"},
    {RegType(9), u"REG_FULL_RESOURCE_DESCRIPTOR"},
    {RegType(10), u"REG_RESOURCE_REQUIREMENTS_LIST"},
    {RegType::QWord, u"REG_QWORD"},
};

bool isOption(const QString& arg)
{
    // A lone "/" or "-" is not an option, so it can serve as a key or file name.
    return arg.size() >= 2 && (arg[0] == u'/' || arg[0] == u'-');
}

bool optionIs(const QString& arg, const char16_t* name)
{
    // Everything after the first character must equal the name, in any letter case. "/V" and "-v"
    // both match "v", but "/ve" does not.
    return isOption(arg) && QStringView(arg).mid(1).compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

} // namespace

RegTool::RegTool(Opener opener, Io io) : m_opener(std::move(opener)), m_io(std::move(io)) {}

// The returned function makes each call decide between reading and writing.
RegTool::Opener RegTool::machineOpener(const QString& machineDir)
{
    return [machineDir](bool forWriting, QString* error) -> std::shared_ptr<RegistryStore> {
        const QString file = Platform::registryFile(machineDir);
        // A read on a machine without a registry file opens ":memory:" instead of creating the
        // file, so queries find nothing and leave the disk untouched.
        if (!forWriting && !QFileInfo::exists(file))
            return Platform::openRegistry(QStringLiteral(":memory:"), error);
        // The owner-only permissions are set only on a directory created here; an existing one is
        // left as it is.
        if (!QFileInfo::exists(machineDir)) {
            QDir().mkpath(machineDir);
            QFile::setPermissions(machineDir,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        return Platform::openRegistry(file, error);
    };
}

QString RegTool::typeName(RegType type)
{
    for (const TypeRow& row : kTypes) {
        if (row.type == type)
            return QString::fromUtf16(row.name);
    }
    // Types outside the table show as hex, such as "0x20".
    return QStringLiteral("0x%1").arg(int(type), 0, 16);
}

std::optional<RegType> RegTool::typeFromName(const QString& name)
{
    for (const TypeRow& row : kTypes) {
        // The whole name must match, in any letter case: "reg_sz" gives String.
        if (name.compare(QString::fromUtf16(row.name), Qt::CaseInsensitive) == 0)
            return row.type;
    }
    return std::nullopt;
}

QString RegTool::dataText(const RegValue& value)
{
    switch (value.type) {
    case RegType::String:
    case RegType::ExpandString:
        return QString::fromUtf8(value.data);
    case RegType::MultiString:
        // Separators show as the two characters \0, as /s of add reads them by default.
        return QString::fromUtf8(value.data).replace(QChar(u'\0'), QStringLiteral("\\0"));
    case RegType::DWord:
    case RegType::QWord:
        // A number of the right size shows as unpadded hex, so 78 56 34 12 gives 0x12345678. Wrong
        // sizes and every other type fall to uppercase hex bytes with no separators.
        if (value.data.size() == (value.type == RegType::DWord ? 4 : 8))
            return QStringLiteral("0x%1").arg(RegFile::littleEndian(value.data), 0, 16);
        break;
    default:
        break;
    }
    return QString::fromLatin1(value.data.toHex().toUpper());
}

void RegTool::printValue(const QString& name, RegType type, const std::optional<QByteArray>& data)
{
    // Each field follows a four-space indent. The empty name shows as "(Default)".
    QString line = kIndent + (name.isEmpty() ? kDefaultName : name) + kIndent + typeName(type) + kIndent;
    // Without data the line ends with "(value not set)".
    line += data ? dataText({name, type, *data}) : kValueNotSet;
    m_io.out(line + u'\n');
}

int RegTool::invalidSyntax(const QString& command)
{
    // An empty command points to "REG /?", any other to "REG QUERY /?" and so on.
    m_io.err(QStringLiteral("ERROR: Invalid syntax.\nType \"REG %1/?\" for usage.\n")
                 .arg(command.isEmpty() ? QString() : command.toUpper() + u' '));
    return 1;
}

// Each failure has already printed its message (bad key name, store error or not found), so a
// caller only returns 1 on nullopt.
std::optional<RegTool::OpenedKey> RegTool::existingKey(const QString& text, const QString& command)
{
    auto key = parseKey(text, command);
    if (!key)
        return std::nullopt;
    auto store = openStore(false);
    if (!store)
        return std::nullopt;
    if (!store->keyExists(key->path)) {
        notFound();
        return std::nullopt;
    }
    return OpenedKey{std::move(*key), std::move(store)};
}

int RegTool::notFound()
{
    m_io.err(kNotFound + u'\n');
    return 1;
}

int RegTool::failure(const QString& message)
{
    m_io.err(message + u'\n');
    return 1;
}

int RegTool::success()
{
    m_io.out(kCompleted + u'\n');
    return 0;
}

// Prints the error itself; a caller only has to return 1 on null.
std::shared_ptr<RegistryStore> RegTool::openStore(bool forWriting)
{
    QString error;
    auto store = m_opener(forWriting, &error);
    if (!store)
        failure(QStringLiteral("ERROR: The registry cannot be opened: ") + error);
    return store;
}

bool RegTool::confirm(const QString& question)
{
    for (;;) {
        m_io.out(question + QStringLiteral(" (Yes/No)? "));
        // With no readLine, or at end of input, the answer counts as No. A newline is printed so
        // that the next output starts on its own line.
        const std::optional<QString> answer = m_io.readLine ? m_io.readLine() : std::nullopt;
        if (!answer) {
            m_io.out(QStringLiteral("\n"));
            return false;
        }
        const QString a = answer->trimmed();
        // Only the first letter counts: "yes", "Y" and "yep" all agree. Any other answer,
        // including an empty one, asks again.
        if (a.startsWith(u'y', Qt::CaseInsensitive))
            return true;
        if (a.startsWith(u'n', Qt::CaseInsensitive))
            return false;
    }
}

std::optional<RegTool::KeyName> RegTool::parseKey(const QString& text, const QString& command)
{
    const auto invalid = [&]() -> std::optional<KeyName> {
        m_io.err(QStringLiteral("ERROR: Invalid key name.\nType \"REG %1 /?\" for usage.\n")
                     .arg(command.toUpper()));
        return std::nullopt;
    };
    // A name starting with two backslashes names a remote machine, which is refused.
    if (text.startsWith(QStringLiteral("\\\\"))) // another machine's registry
        return invalid();
    QString rest = text;
    // Only one trailing backslash is dropped. "HKLM\\" becomes "HKLM\", whose empty part after the
    // slash is then refused.
    if (rest.endsWith(u'\\'))
        rest.chop(1); // reg takes one trailing backslash
    const qsizetype slash = rest.indexOf(u'\\');
    const QString root = slash < 0 ? rest : rest.left(slash);
    if (!RegFile::isRootName(root))
        return invalid();
    KeyName key;
    key.path = slash < 0 ? QString() : rest.mid(slash + 1);
    QString why;
    // A bare root is valid and gives the empty path. A slash must be followed by a valid path.
    if (slash >= 0 && (key.path.isEmpty() || !RegFile::validKeyPath(key.path, &why)))
        return invalid();
    // The long root name is always shown, whichever spelling was typed: "hklm\Software" shows as
    // "HKEY_LOCAL_MACHINE\Software".
    key.shown = key.path.isEmpty() ? RegFile::LongRoot : RegFile::LongRoot + u'\\' + key.path;
    return key;
}

int RegTool::run(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return invalidSyntax(QString());
    const QString command = arguments.first().toLower();
    const QStringList args = arguments.mid(1);
    if (command == QStringLiteral("/?") || command == QStringLiteral("-?"))
        return usage(QString());
    // "/?" as the only argument after any command asks for its usage. For an unknown command,
    // usage prints the general text and returns 0.
    if (args.size() == 1 && (args[0] == QStringLiteral("/?") || args[0] == QStringLiteral("-?")))
        return usage(command);
    if (command == QStringLiteral("query"))
        return query(args);
    if (command == QStringLiteral("add"))
        return add(args);
    if (command == QStringLiteral("delete"))
        return remove(args);
    if (command == QStringLiteral("export"))
        return exportKey(args);
    if (command == QStringLiteral("import"))
        return import(args);
    m_io.err(QStringLiteral("ERROR: Invalid argument/option - '%1'.\nType \"REG /?\" for usage.\n")
                 .arg(arguments.first()));
    return 1;
}

int RegTool::usage(const QString& command)
{
    static const QString general =
        QStringLiteral("\nREG Operation [Parameter List]\n\n"
                       "  Operation  == [ QUERY   | ADD    | DELETE | EXPORT | IMPORT ]\n\n"
                       "Return Code: (Except for REG COMPARE)\n\n"
                       "  0 - Successful\n"
                       "  1 - Failed\n\n"
                       "For help on a specific operation type:\n\n"
                       "  REG Operation /?\n\n"
                       "Examples:\n\n"
                       "  REG QUERY /?\n"
                       "  REG ADD /?\n"
                       "  REG DELETE /?\n"
                       "  REG EXPORT /?\n"
                       "  REG IMPORT /?\n");
    QString text;
    if (command == QStringLiteral("query"))
        text = QStringLiteral("\nREG QUERY KeyName [/v [ValueName] | /ve] [/s]\n\n"
                              "  KeyName    HKLM\\SubKey or HKEY_LOCAL_MACHINE\\SubKey\n"
                              "  /v         Queries for a specific registry key value.\n"
                              "  /ve        Queries for the default value or empty value name (Default).\n"
                              "  /s         Queries all subkeys and values recursively (like dir /s).\n");
    else if (command == QStringLiteral("add"))
        text = QStringLiteral(
            "\nREG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n\n"
            "  /t         REG_SZ, REG_MULTI_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD,\n"
            "             REG_BINARY, REG_NONE. If omitted, REG_SZ is assumed.\n"
            "  /s         The separator of REG_MULTI_SZ data. If omitted, \"\\0\".\n"
            "  /d         The data to assign to the registry ValueName being added.\n"
            "  /f         Force overwriting the existing registry entry without prompt.\n");
    else if (command == QStringLiteral("delete"))
        text = QStringLiteral("\nREG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n\n"
                              "  /v         The value name, under the selected key, to delete.\n"
                              "  /ve        Delete the value of empty value name (Default).\n"
                              "  /va        Delete all values under this key.\n"
                              "  /f         Forces the deletion without prompt.\n");
    else if (command == QStringLiteral("export"))
        text = QStringLiteral("\nREG EXPORT KeyName FileName [/y]\n\n"
                              "  FileName   The name of the disk file to export.\n"
                              "  /y         Force overwriting the existing file without prompt.\n");
    else if (command == QStringLiteral("import"))
        text = QStringLiteral("\nREG IMPORT FileName\n\n"
                              "  FileName   The name of the disk file to import.\n");
    else
        text = general;
    m_io.out(text);
    return 0;
}

// Without recursion, prints the key, its values, a blank line, then the subkey names, one per
// line. With recursion, descends depth-first into every subkey in place of the names. A branch
// that is too deep is reported and skipped, and its siblings are still visited.
void RegTool::queryAll(RegistryStore& store, const QString& path, const QString& shown, bool recurse)
{
    m_io.out(shown + u'\n');
    const QList<RegValue> values = store.values(path);
    for (const RegValue& v : values)
        printValue(v.name, v.type, v.data);
    // The blank line is printed when there were values. When recursing, it also separates keys
    // without values.
    if (!values.isEmpty() || recurse)
        m_io.out(QStringLiteral("\n"));
    const QStringList subKeys = store.subKeys(path);
    for (const QString& sub : subKeys) {
        if (!recurse) {
            m_io.out(shown + u'\\' + sub + u'\n');
        } else if (!tooDeep(RegFile::joinPath(path, sub), shown + u'\\' + sub)) {
            queryAll(store, RegFile::joinPath(path, sub), shown + u'\\' + sub, true);
        }
    }
    if (!subKeys.isEmpty() && !recurse)
        m_io.out(QStringLiteral("\n"));
}

bool RegTool::tooDeep(const QString& path, const QString& shown)
{
    // The error cuts the name to 200 characters and sets m_tooDeep, so the query finishes its
    // output and then returns 1.
    if (RegFile::withinDepth(path))
        return false;
    m_io.err(QStringLiteral("ERROR: The key %1 is more than %2 levels deep.\n")
                 .arg(shown.left(200) + QStringLiteral("..."))
                 .arg(RegFile::MaxKeyDepth));
    m_tooDeep = true;
    return true;
}

// A nullopt or empty name asks for the default value. *found counts the keys that print a match
// and is reported by query after a recursive search.
int RegTool::queryValue(RegistryStore& store, const QString& path, const QString& shown,
                        const std::optional<QString>& name, bool recurse, int* found)
{
    const QString wanted = name.value_or(QString());
    const std::optional<RegValue> v = store.value(path, wanted);
    if (v) {
        m_io.out(shown + u'\n');
        printValue(v->name, v->type, v->data);
        m_io.out(QStringLiteral("\n"));
        ++*found;
    }
    if (!recurse) {
        if (v)
            return 0;
        // Without recursion, a missing named value is an error.
        if (!wanted.isEmpty())
            return notFound();
        // The default value always answers, as "(value not set)" when it has none.
        m_io.out(shown + u'\n');
        printValue(QString(), RegType::String, std::nullopt);
        m_io.out(QStringLiteral("\n"));
        return 0;
    }
    // When recursing, keys without the value print nothing and are not errors; the final count
    // tells the result.
    for (const QString& sub : store.subKeys(path)) {
        if (!tooDeep(RegFile::joinPath(path, sub), shown + u'\\' + sub))
            queryValue(store, RegFile::joinPath(path, sub), shown + u'\\' + sub, name, true, found);
    }
    return 0;
}

int RegTool::query(const QStringList& args)
{
    const QString command = QStringLiteral("query");
    // The key comes first. Options follow it, each at most once, with /v and /ve excluding each
    // other; anything else is a syntax error.
    if (args.isEmpty() || isOption(args[0]))
        return invalidSyntax(command);
    std::optional<QString> valueName;
    bool valueEmpty = false;
    bool recurse = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        // /v takes the next argument as its name, which may be empty.
        if (optionIs(args[i], u"v") && !valueName && !valueEmpty && i + 1 < args.size()) {
            valueName = args[++i];
        } else if (optionIs(args[i], u"ve") && !valueName && !valueEmpty) {
            valueEmpty = true;
        } else if (optionIs(args[i], u"s") && !recurse) {
            recurse = true;
        } else {
            return invalidSyntax(command);
        }
    }
    const auto opened = existingKey(args[0], command);
    if (!opened)
        return 1;
    const auto& [key, store] = *opened;
    // The missing value is found before anything is printed, so "reg query HKLM\X /v missing"
    // prints only the error.
    if (valueName && !recurse && !valueName->isEmpty() && !store->value(key.path, *valueName))
        return notFound(); // nothing on the output but the error
    // Every successful query output starts with a blank line.
    m_io.out(QStringLiteral("\n"));
    m_tooDeep = false;
    if (!valueName && !valueEmpty) {
        queryAll(*store, key.path, key.shown, recurse);
        return m_tooDeep ? 1 : 0;
    }
    int found = 0;
    // /ve asks for the default value through a nullopt name.
    const int rc = queryValue(*store, key.path, key.shown, valueEmpty ? std::optional<QString>() : valueName,
                              recurse, &found);
    if (recurse)
        m_io.out(QStringLiteral("End of search: %1 match(es) found.\n").arg(found));
    // A branch that was too deep makes the whole query fail, even after matches were found.
    return m_tooDeep ? 1 : rc;
}

int RegTool::add(const QStringList& args)
{
    const QString command = QStringLiteral("add");
    if (args.isEmpty() || isOption(args[0]))
        return invalidSyntax(command);
    std::optional<QString> valueName;
    bool valueEmpty = false;
    std::optional<QString> typeText;
    std::optional<QString> separator;
    std::optional<QString> data;
    bool force = false;
    // Each option may appear once. /v, /t, /s and /d take the next argument, and /v excludes /ve.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const bool hasNext = i + 1 < args.size();
        if (optionIs(args[i], u"v") && !valueName && !valueEmpty && hasNext)
            valueName = args[++i];
        else if (optionIs(args[i], u"ve") && !valueName && !valueEmpty)
            valueEmpty = true;
        else if (optionIs(args[i], u"t") && !typeText && hasNext)
            typeText = args[++i];
        else if (optionIs(args[i], u"s") && !separator && hasNext)
            separator = args[++i];
        else if (optionIs(args[i], u"d") && !data && hasNext)
            data = args[++i];
        else if (optionIs(args[i], u"f") && !force)
            force = true;
        else
            return invalidSyntax(command);
    }
    const auto key = parseKey(args[0], command);
    if (!key)
        return 1;
    // The name is checked before the store is opened, so a refused name creates nothing.
    if (valueName && valueName->size() > RegFile::MaxValueNameLength)
        return failure(QStringLiteral("ERROR: A value name is longer than %1 characters.")
                           .arg(RegFile::MaxValueNameLength));

    // Only the key, or a value (the default value when no name is given but a type or data is).
    const bool setsValue = valueName || valueEmpty || typeText || data;
    RegValue value;
    value.name = valueName.value_or(QString());
    if (setsValue) {
        // Without /t the type is REG_SZ. An unknown type name is a syntax error.
        const auto type = typeText ? typeFromName(*typeText) : std::optional<RegType>(RegType::String);
        if (!type)
            return invalidSyntax(command);
        value.type = *type;
        // A missing /d counts as empty data.
        const QString text = data.value_or(QString());
        switch (value.type) {
        case RegType::String:
        case RegType::ExpandString:
            value.data = text.toUtf8();
            break;
        case RegType::MultiString: {
            // The default separator is the two characters backslash and zero, so /d "a\0b" stores
            // "a", NUL, "b". Empty data stores no parts at all.
            const QString sep = separator.value_or(QStringLiteral("\\0"));
            if (sep.isEmpty())
                return invalidSyntax(command);
            value.data = text.isEmpty() ? QByteArray() : text.split(sep).join(QChar(u'\0')).toUtf8();
            break;
        }
        case RegType::DWord:
        case RegType::QWord: {
            // Empty data stores 0. A "0x" prefix is read as hex, anything else as decimal. So "/t
            // REG_DWORD /d 0x10" stores 10 00 00 00, and a DWORD above 0xFFFFFFFF is refused. A
            // QWORD too large for 64 bits fails the conversion.
            bool ok = text.isEmpty();
            quint64 number = 0;
            if (!text.isEmpty()) {
                number = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                             ? text.mid(2).toULongLong(&ok, 16)
                             : text.toULongLong(&ok, 10);
            }
            if (!ok || (value.type == RegType::DWord && number > 0xFFFFFFFFull))
                return invalidSyntax(command);
            value.data = RegFile::toLittleEndian(number, value.type == RegType::DWord ? 4 : 8);
            break;
        }
        default: {
            // Binary, None and every other table type take an even number of hex digits: "0aFF"
            // gives 0a ff. Characters outside Latin-1 become '?', which fails the digit test.
            const QByteArray hex = text.toLatin1();
            const bool hexOnly =
                std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); });
            if (hex.size() % 2 != 0 || !hexOnly)
                return invalidSyntax(command);
            value.data = QByteArray::fromHex(hex);
            break;
        }
        }
    }
    // The store is opened for writing only after every check, so a syntax error never creates it.
    const auto store = openStore(true);
    if (!store)
        return 1;
    // With no value options, add only creates the key.
    if (!setsValue)
        return store->createKey(key->path) ? success()
                                           : failure(QStringLiteral("ERROR: ") + store->lastErrorText());
    // An existing value is overwritten only after a Yes or with /f. A No prints the canceled
    // message and still returns 0.
    if (!force && store->value(key->path, value.name)) {
        if (!confirm(QStringLiteral("Value %1 exists, overwrite")
                         .arg(value.name.isEmpty() ? kDefaultName : value.name))) {
            m_io.out(kCanceled + u'\n');
            return 0;
        }
    }
    return store->setValue(key->path, value) ? success()
                                             : failure(QStringLiteral("ERROR: ") + store->lastErrorText());
}

int RegTool::remove(const QStringList& args)
{
    const QString command = QStringLiteral("delete");
    if (args.isEmpty() || isOption(args[0]))
        return invalidSyntax(command);
    std::optional<QString> valueName;
    bool valueEmpty = false;
    bool allValues = false;
    bool force = false;
    // /v, /ve and /va exclude each other, and /f may appear once.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const bool none = !valueName && !valueEmpty && !allValues;
        if (optionIs(args[i], u"v") && none && i + 1 < args.size())
            valueName = args[++i];
        else if (optionIs(args[i], u"ve") && none)
            valueEmpty = true;
        else if (optionIs(args[i], u"va") && none)
            allValues = true;
        else if (optionIs(args[i], u"f") && !force)
            force = true;
        else
            return invalidSyntax(command);
    }
    const auto key = parseKey(args[0], command);
    if (!key)
        return 1;
    const bool wholeKey = !valueName && !valueEmpty && !allValues;
    // Deleting the whole root is refused; its values can still be deleted with /va.
    if (wholeKey && key->path.isEmpty()) {
        m_io.err(QStringLiteral("ERROR: Invalid key name.\nType \"REG DELETE /?\" for usage.\n"));
        return 1;
    }
    // Looked up without creating anything: deleting from a machine without records finds nothing.
    const auto store = openStore(false);
    if (!store)
        return 1;
    if (!store->keyExists(key->path))
        return notFound();
    const QString name = valueName.value_or(QString());
    // /v and /ve need the value to exist. /va goes on even when the key has no values.
    if ((valueName || valueEmpty) && !store->value(key->path, name))
        return notFound();
    if (!force) {
        QString question;
        if (wholeKey)
            question = QStringLiteral("Permanently delete the registry key %1").arg(key->shown);
        else if (allValues)
            question = QStringLiteral("Delete all values under the registry key %1").arg(key->shown);
        else
            question =
                QStringLiteral("Delete the registry value %1").arg(name.isEmpty() ? kDefaultName : name);
        if (!confirm(question)) {
            m_io.out(kCanceled + u'\n');
            return 0;
        }
    }
    bool ok = true;
    if (wholeKey) {
        ok = store->deleteKey(key->path);
    } else if (allValues) {
        for (const QString& n : store->valueNames(key->path))
            ok = store->deleteValue(key->path, n) && ok;
    } else {
        ok = store->deleteValue(key->path, name);
    }
    return ok ? success() : failure(QStringLiteral("ERROR: ") + store->lastErrorText());
}

int RegTool::exportKey(const QStringList& args)
{
    const QString command = QStringLiteral("export");
    // A file name may begin with "/" here: it is known by its place.
    if (args.size() < 2 || isOption(args[0]))
        return invalidSyntax(command);
    bool overwrite = false;
    // After the key and file name, only /y may follow, once.
    for (qsizetype i = 2; i < args.size(); ++i) {
        if (optionIs(args[i], u"y") && !overwrite)
            overwrite = true;
        else
            return invalidSyntax(command);
    }
    const auto opened = existingKey(args[0], command);
    if (!opened)
        return 1;
    const auto& [key, store] = *opened;
    const QString fileName = args[1];
    // Without /y, an existing file is replaced only after a Yes. A No returns 0 with the canceled
    // message.
    if (!overwrite && QFileInfo::exists(fileName)) {
        if (!confirm(QStringLiteral("File %1 already exists. Overwrite").arg(fileName))) {
            m_io.out(kCanceled + u'\n');
            return 0;
        }
    }
    QString error;
    // The text is built before the file is opened, so a key that cannot be exported leaves an
    // existing file untouched.
    const auto exported = RegFile::fileText(*store, key.path, key.shown, &error);
    if (!exported)
        return failure(QStringLiteral("ERROR: ") + error);
    QSaveFile file(fileName);
    bool written = file.open(QIODevice::WriteOnly);
    // A file that holds a stored secret is for its owner's eyes only, from its first byte on.
    if (written && exported->holdsSecret)
        written = ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
    // Each step runs only if the ones before it worked. Without commit, QSaveFile discards what it
    // wrote and the target stays as it was.
    written = written && file.write(RegFile::encodeRegFile(exported->text)) >= 0 && file.commit();
    if (!written)
        return failure(
            QStringLiteral("ERROR: Error opening the file. There may be a disk or file system error."));
    return success();
}

int RegTool::import(const QStringList& args)
{
    const QString command = QStringLiteral("import");
    if (args.size() != 1)
        return invalidSyntax(command);
    // The file is read and decoded before the store is opened for writing, so an unreadable file
    // creates no store.
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly))
        return failure(
            QStringLiteral("ERROR: Error opening the file. There may be a disk or file system error."));
    const QString text = RegFile::decodeRegFile(file.readAll());
    const auto store = openStore(true);
    if (!store)
        return 1;
    QString error;
    // importText changes nothing when parsing or any write fails, and its error text is printed as
    // it is.
    if (!RegFile::importText(*store, text, &error))
        return failure(error);
    return success();
}

} // namespace platform
