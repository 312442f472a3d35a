#pragma once

#include <QString>

namespace core {

// The desktop's file manager through the freedesktop FileManager1 D-Bus interface. Each call is
// false when no file manager answers; the caller then falls back to opening the folder.
class FileManagerShell
{
public:
    // Opens the file's folder with the file selected (native path).
    static bool showItem(const QString& nativePath);
    // Opens the folder itself.
    static bool showFolder(const QString& nativePath);
    // The property sheet of a file or folder.
    static bool showProperties(const QString& nativePath);
};

} // namespace core
