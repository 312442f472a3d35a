#pragma once

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Windows' .reg text of registry keys and values, as regedit and reg.exe write and read it:
// UTF-16LE with a byte-order mark and CR LF on export; UTF-16 or UTF-8, version 5 or REGEDIT4
// headers on import.
class RegFile
{
public:
    // The long name of the one root the records live under.
    static const QString LongRoot;
    // "HKEY_LOCAL_MACHINE" or "HKLM", in any letter case.
    static bool isRootName(const QString& root);

    // The .reg text (CR LF line ends) of a key with everything below it; shownPath is the key's
    // name as it heads its section ("HKEY_LOCAL_MACHINE\Software\X").
    static QString exportText(RegistryStore& store, const QString& keyPath, const QString& shownPath);
    // A whole .reg file's text: the header line, then exportText.
    static QString fileText(RegistryStore& store, const QString& keyPath, const QString& shownPath);
    // The bytes of a .reg file as reg export writes them: UTF-16LE with a byte-order mark.
    static QByteArray encodeRegFile(const QString& text);
    // The text of a .reg file: UTF-16 (either byte order, by its mark or its zero bytes) or UTF-8.
    static QString decodeRegFile(const QByteArray& bytes);
    // Applies a .reg text to the store; nothing is changed when the text does not parse.
    static bool importText(RegistryStore& store, const QString& text, QString* error);

    // "a\b" of a key path and a subkey name ("" is the root).
    static QString joinPath(const QString& a, const QString& b);
    // DWORD and QWORD data: little-endian bytes.
    static quint64 littleEndian(const QByteArray& bytes);
    static QByteArray toLittleEndian(quint64 v, int size);
};

} // namespace platform
