#include "platform/IniFile.h"

#include <QFile>
#include <QSaveFile>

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
} // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName))
{
    reload();
}

void IniFile::reload()
{
    m_lines.clear();
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lines = text.split(u'\n');
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

qsizetype IniFile::findKey(const QString& section, const QString& key, qsizetype* sectionEnd) const
{
    bool inSection = false;
    qsizetype lastInSection = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionOf(m_lines[i]);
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
        if (!m_lines[i].trimmed().isEmpty())
            lastInSection = i;
        const qsizetype eq = m_lines[i].indexOf(u'=');
        if (eq > 0 && m_lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    if (sectionEnd)
        *sectionEnd = lastInSection < 0 ? -1 : lastInSection + 1;
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return defaultValue;
    return m_lines[i].mid(m_lines[i].indexOf(u'=') + 1);
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return findKey(section, key) >= 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' '); // one value, one line
    const QString line = key + u'=' + clean;
    qsizetype sectionEnd = -1;
    const qsizetype i = findKey(section, key, &sectionEnd);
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
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return true;
    m_lines.removeAt(i);
    return save();
}

bool IniFile::save()
{
    QSaveFile file(m_fileName);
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
