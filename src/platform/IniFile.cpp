#include "platform/IniFile.h"

#include "platform/InvokingUser.h"
#include <QFile>

#include <QSaveFile>
#include <QStringDecoder>

namespace platform {

namespace {
// The section name of a "[name]" line, or a null text for other lines.
QString sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}
// The value part of a key line as Windows reads it: blanks around it dropped, and one pair of
// matching quotes around the whole value removed.
QString valueOf(const QString& line)
{
    QString value = line.mid(line.indexOf(u'=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// The text of the file: UTF-8 (with or without a byte-order mark) or UTF-16 with its mark.
QString decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder =
            QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}
} // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName))
{
    reload();
}

void IniFile::reload()
{
    m_lines = readLines();
}

QList<QString> IniFile::readLines() const
{
    QList<QString> lines;
    // settings.ini lives in the folder of the user who started the program.
    const ActAsInvokingUser asUser;
    QFile file(m_fileName);
    if (m_fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return lines;
    QString text = decodeText(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

qsizetype IniFile::findKey(const QList<QString>& lines, const QString& section, const QString& key,
                           qsizetype* sectionEnd)
{
    bool inSection = false;
    qsizetype lastInSection = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString name = sectionOf(lines[i]);
        if (!name.isNull()) {
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            lastInSection = i;
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq > 0 && lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    if (sectionEnd)
        *sectionEnd = lastInSection < 0 ? -1 : lastInSection + 1;
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    // Read from the file each time, as Windows does: another copy of the program, or a person, may
    // have changed it (or the registry reset removed it).
    const QList<QString> lines = readLines();
    const qsizetype i = findKey(lines, section, key);
    return i < 0 ? defaultValue : valueOf(lines[i]);
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return findKey(readLines(), section, key) >= 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' '); // one value, one line
    const QString line = key + u'=' + clean;
    reload(); // what others wrote meanwhile stays
    qsizetype sectionEnd = -1;
    const qsizetype i = findKey(m_lines, section, key, &sectionEnd);
    if (i >= 0) {
        m_lines[i] = m_lines[i].left(m_lines[i].indexOf(u'=')) + u'=' + clean;
    } else if (sectionEnd >= 0) {
        m_lines.insert(sectionEnd, line);
    } else {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + section + u']');
        m_lines.append(line);
    }
    return save();
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    reload();
    const qsizetype i = findKey(m_lines, section, key);
    if (i < 0)
        return true;
    m_lines.removeAt(i);
    return save();
}

bool IniFile::save()
{
    const ActAsInvokingUser asUser;
    QSaveFile file(m_fileName);
    // Where the folder takes no new file but the file itself may be written, write it in place
    // (as Windows does always).
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    QByteArray data;
    for (const QString& line : std::as_const(m_lines))
        data += line.toUtf8() + "\r\n";
    file.write(data);
    if (!file.commit()) {
        m_error = file.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

} // namespace platform
