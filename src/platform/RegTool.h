#pragma once

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The registry tool (murkvane-reg): Windows' reg.exe on our HKEY_LOCAL_MACHINE, with its command
// syntax, its output and its exit codes (0 success, 1 failure):
//   query KEY [/v NAME | /ve] [/s]
//   add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve | /va] [/f]
//   export KEY FILE [/y]
//   import FILE
// KEY is HKLM\... or HKEY_LOCAL_MACHINE\... . Output lines end with "\n" (this is Linux); the
// .reg files are Windows' own format: UTF-16LE with a byte-order mark and CR LF on export, UTF-16
// or UTF-8 on import (platform/RegFile).
class RegTool
{
public:
    struct Io
    {
        std::function<void(const QString&)> out;          // standard output (also the questions)
        std::function<void(const QString&)> err;          // standard error (the "ERROR: " lines)
        std::function<std::optional<QString>()> readLine; // a typed answer; nullopt at the end of input
    };
    // Gives the registry to work on. forWriting false: a machine without records may give an empty
    // store instead of creating one. Null with *error set when the records cannot be opened.
    using Opener = std::function<std::shared_ptr<RegistryStore>(bool forWriting, QString* error)>;

    RegTool(Opener opener, Io io);

    // Runs one command; the arguments come without the program name. Returns the exit code.
    int run(const QStringList& arguments);

    // The registry of a machine folder (Platform::registryFile). A query or export of a machine that
    // has no records yet finds nothing and creates nothing.
    static Opener machineOpener(const QString& machineDir);

    // "REG_SZ", "REG_DWORD", ... for a type; the type of such a name (case-insensitive).
    static QString typeName(RegType type);
    static std::optional<RegType> typeFromName(const QString& name);
    // A value's data as reg query shows it ("0x2a" for a DWORD, upper-case hex for binary, ...).
    static QString dataText(const RegValue& value);

private:
    Opener m_opener;
    Io m_io;

    struct KeyName
    {
        QString path;  // below HKEY_LOCAL_MACHINE, without leading or trailing backslash ("" = root)
        QString shown; // "HKEY_LOCAL_MACHINE\..." as typed, root in its long form
    };
    std::optional<KeyName> parseKey(const QString& text, const QString& command);
    struct OpenedKey
    {
        KeyName key;
        std::shared_ptr<RegistryStore> store;
    };
    // The key a command names, on records that hold it; the error is printed and nullopt returned
    // when the name is invalid, the records cannot be opened or the key does not exist.
    std::optional<OpenedKey> existingKey(const QString& text, const QString& command);

    int query(const QStringList& args);
    int add(const QStringList& args);
    int remove(const QStringList& args);
    int exportKey(const QStringList& args);
    int import(const QStringList& args);
    int usage(const QString& command);

    int invalidSyntax(const QString& command);
    int notFound();
    int failure(const QString& message);
    int success();
    std::shared_ptr<RegistryStore> openStore(bool forWriting);
    // Asks a Yes/No question on the output and reads the answer (end of input is No).
    bool confirm(const QString& question);

    // A tree deeper than Windows allows (made by other means) is not walked below the limit: the
    // walk would otherwise go as deep as the records do.
    bool m_tooDeep = false;
    bool tooDeep(const QString& path, const QString& shown);
    void queryAll(RegistryStore& store, const QString& path, const QString& shown, bool recurse);
    int queryValue(RegistryStore& store, const QString& path, const QString& shown,
                   const std::optional<QString>& name, bool recurse, int* found);
    void printValue(const QString& name, RegType type, const std::optional<QByteArray>& data);
};

} // namespace platform
