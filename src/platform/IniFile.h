#pragma once

#include <QList>
#include <QString>

namespace platform {

// An INI file that a person can read and edit. Every write goes to disk at once (written whole under
// a temporary name and renamed into place); a missing file reads as empty and is created by the
// first write. Values are kept exactly as written, case included (reading drops the blanks around a
// value and one pair of quotes around it, as Windows does); lines it does not understand stay.
class IniFile
{
public:
    explicit IniFile(QString fileName);

    const QString& fileName() const { return m_fileName; }
    // Reads the file again. Reads and writes always go to the file itself, so that what another
    // copy of the program or a person changed is seen and kept.
    void reload();

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool valueExists(const QString& section, const QString& key) const;
    // Returns false with errorText() set when the file could not be written.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool deleteKey(const QString& section, const QString& key);
    QString errorText() const { return m_error; }

private:
    QString m_fileName;
    QList<QString> m_lines;
    QString m_error;

    QList<QString> readLines() const;
    // Index of the key's line within the section, or -1; *sectionEnd gets the line after the section.
    static qsizetype findKey(const QList<QString>& lines, const QString& section, const QString& key,
                             qsizetype* sectionEnd = nullptr);
    bool save();
};

} // namespace platform
