#pragma once

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Windows' .reg text of registry keys and values, as regedit and reg.exe write and read it:
// UTF-16LE with a byte-order mark and CR LF on export; on import UTF-16 or UTF-8 with the version 5
// header, and REGEDIT4 files in the ANSI code page.
class RegFile
{
public:
    // The long name of the one root the records live under.
    static const QString LongRoot;
    // "HKEY_LOCAL_MACHINE" or "HKLM", in any letter case.
    static bool isRootName(const QString& root);

    // Windows' limits: a key name up to 255 characters, a tree up to 512 levels, a value name up
    // to 16,383 characters.
    static constexpr int MaxKeyNameLength = 255;
    static constexpr int MaxKeyDepth = 512;
    static constexpr int MaxValueNameLength = 16383;
    // A key path below the root within those limits, without empty parts; *why says what is wrong.
    static bool validKeyPath(const QString& keyPath, QString* why);
    // No deeper than MaxKeyDepth.
    static bool withinDepth(const QString& keyPath);
    // The values that hold the program's secrets in the Secret128 encoding (password, private key)
    // and their retired forms.
    static bool isSecretValueName(const QString& name);

    struct Export
    {
        QString text;             // CR LF line ends
        bool holdsSecret = false; // a value of isSecretValueName is in it
    };
    // A whole .reg file's text: the header line, then the key with everything below it; shownPath
    // is the key's name as it heads its section ("HKEY_LOCAL_MACHINE\Software\X"). Nullopt with
    // *error when a key cannot be written so that an import gives it back.
    static std::optional<Export> fileText(RegistryStore& store, const QString& keyPath,
                                          const QString& shownPath, QString* error);
    // The bytes of a .reg file as reg export writes them: UTF-16LE with a byte-order mark.
    static QByteArray encodeRegFile(const QString& text);
    // The text of a .reg file: UTF-16 (either byte order, by its mark or its zero bytes) or UTF-8.
    static QString decodeRegFile(const QByteArray& bytes);
    // Applies a .reg text to the store, all or nothing: nothing is changed when the text does not
    // parse or a write fails.
    static bool importText(RegistryStore& store, const QString& text, QString* error);

    // "a\b" of a key path and a subkey name ("" is the root).
    static QString joinPath(const QString& a, const QString& b);
    // DWORD and QWORD data: little-endian bytes.
    static quint64 littleEndian(const QByteArray& bytes);
    static QByteArray toLittleEndian(quint64 v, int size);

private:
    static bool appendKey(RegistryStore& store, const QString& keyPath, const QString& shownPath, Export* out,
                          QString* error);
};

} // namespace platform
