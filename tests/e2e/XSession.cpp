/*
 * Runs a private Xvfb server and drives it with xdotool for end-to-end tests. start launches Xvfb
 * and keeps the display number it reports, and every later helper starts a child process with
 * environment(), so start must succeed first because m_display stays empty until then. Window
 * lookups parse xdotool's text output. Waits poll with QTest::qWait, which keeps the caller's
 * event loop running, and the destructor stops the server.
 */
#include "XSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

QString XSession::missingTool()
{
    // Checks in this order, so when both tools are absent the result is Xvfb.
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return QString();
}

XSession::~XSession()
{
    // Only a server that is still running gets SIGTERM and a wait.
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished();
    }
}

bool XSession::start(const QString& screen)
{
    // Xvfb picks a free display itself and writes its number once it takes connections: no race
    // with servers of tests running beside this one. Without -noreset the server resets whenever
    // its last client goes (a program that ended, every xdotool call), and a program that connects
    // during the reset cannot open the display and aborts.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-noreset")});
    if (!m_xvfb.waitForStarted())
        return false;
    QByteArray number;
    // Output accumulates across reads because the number may arrive in pieces. The wait ends early
    // if Xvfb exits.
    waitFor(
        [&] {
            number += m_xvfb.readAllStandardOutput();
            return number.contains('\n') || m_xvfb.state() == QProcess::NotRunning;
        },
        20000);
    // A timeout, or an exit before a full line arrives, returns false and leaves m_display unset.
    if (!number.contains('\n'))
        return false;
    // For example, an output of "99\n" gives ":99".
    m_display = u':' + QString::fromLatin1(number.trimmed());
    return true;
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No session bus: the desktop services answer nothing, and nothing starts one.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QString XSession::xdotool(const QStringList& arguments) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("xdotool"), arguments);
    // After at most 10 s the output is read whether or not the call finished, so a failed call
    // usually yields an empty string.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<XSession::Window> XSession::visibleWindows(const QString& namePattern) const
{
    QList<Window> result;
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), namePattern})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        Window w;
        // An id that does not parse as a number becomes 0.
        w.id = id.toLongLong();
        const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        for (const QString& line : shell.split(u'\n', Qt::SkipEmptyParts)) {
            // Each line has the form KEY=value, and the text after the first '=' is taken, so
            // "WIDTH=640" gives 640. Keys not matched below are ignored.
            const int value = line.section(u'=', 1).toInt();
            if (line.startsWith(u"X="))
                w.x = value;
            else if (line.startsWith(u"Y="))
                w.y = value;
            else if (line.startsWith(u"WIDTH="))
                w.width = value;
            else if (line.startsWith(u"HEIGHT="))
                w.height = value;
        }
        result.append(w);
    }
    return result;
}

bool XSession::focus(const QString& namePattern, int timeoutMs) const
{
    if (!waitFor([&] { return hasWindow(namePattern); }, timeoutMs))
        return false;
    // Focuses the first match of a fresh lookup. The --sync option makes xdotool wait until the
    // focus has moved.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
             QString::number(visibleWindows(namePattern).constFirst().id)});
    return true;
}

void XSession::keys(const QStringList& keys) const
{
    for (const QString& key : keys) {
        xdotool({QStringLiteral("key"), key});
        // The pause between keys gives the program time to handle each one.
        QTest::qWait(60);
    }
}

void XSession::type(const QString& text) const
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void XSession::click(int x, int y) const
{
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
             QStringLiteral("1")});
    QTest::qWait(300);
}

qint64 XSession::windowPid(qint64 window) const
{
    // Empty or non-numeric output gives 0.
    return xdotool({QStringLiteral("getwindowpid"), QString::number(window)}).trimmed().toLongLong();
}

bool XSession::grab(const QString& file, qint64 window) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    QStringList args{file};
    // A window of 0 omits the id, so the whole screen is saved.
    if (window)
        args.append(QString::number(window));
    p.start(QStringLiteral(MURKVANE_GRABSCREEN), args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

bool XSession::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QTest::qWait(150);
    }
    // One last check after the deadline lets a condition that became true during the final wait
    // count. With a timeout of 0 the condition is checked once.
    return condition();
}
