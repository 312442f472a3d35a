#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// An Xvfb display of its own for an end-to-end test, driven with xdotool.
class XSession
{
public:
    struct Window
    {
        qint64 id = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // Empty when Xvfb or xdotool is missing (the test skips then).
    static QString missingTool();

    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts the server on a free display and waits until it answers.
    bool start(const QString& screen = QStringLiteral("1920x1080x24"));
    // The environment of a program on this display: xcb, no session bus.
    QProcessEnvironment environment() const;

    QString xdotool(const QStringList& arguments) const;
    // Visible windows whose name matches the pattern (xdotool's regular expression).
    QList<Window> visibleWindows(const QString& namePattern) const;
    bool hasWindow(const QString& namePattern) const { return !visibleWindows(namePattern).isEmpty(); }
    // Waits for a visible window of that name and gives it the keyboard focus.
    bool focus(const QString& namePattern, int timeoutMs = 20000) const;
    void keys(const QStringList& keys) const;
    void type(const QString& text) const;
    void click(int x, int y) const;
    // The process id of a window (the program a window belongs to), 0 when unknown.
    qint64 windowPid(qint64 window) const;
    // Saves the screen, or one window, as a PNG through the grabscreen helper.
    bool grab(const QString& file, qint64 window = 0) const;

    static bool waitFor(const std::function<bool()>& condition, int timeoutMs);

private:
    QProcess m_xvfb;
    QString m_display;
};
