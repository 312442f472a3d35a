// Start-up of the installed program to its login window, against the start of a bare Qt Widgets
// program that shows one window on the same display in the same run (the least any Qt program
// needs: loading Qt, connecting to the X server, fonts, the first window).
//
// The clock runs from the start of the process to the X server's map of the window with the
// expected title (seen as a MapNotify on the root window of an Xvfb display of the benchmark's own),
// alternating the two programs to spread any load on the machine over both.
//   bench_startup [runs=15] [program=<the build installed into a temporary prefix>]

#include "app/LoginPassword.h"
#include "core/AppState.h"
#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QByteArray kLoginTitle = "BREVLON - Murkvane";
const QByteArray kReferenceTitle = "reference window";

// The display's connection: reports every top-level window the server maps.
class MapWatch
{
public:
    explicit MapWatch(const QByteArray& display)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_netWmName = atom("_NET_WM_NAME");
        xcb_flush(m_connection);
    }
    ~MapWatch() { xcb_disconnect(m_connection); }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool ok() const { return xcb_connection_has_error(m_connection) == 0; }

    // Waits for a top-level window with this title to be mapped; false after timeoutMs.
    bool waitForMapped(const QByteArray& title, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                    continue;
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (name(map->window) == title)
                    return true;
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, 5);
        }
        return false;
    }

    // Drops the events of windows that went before.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

private:
    xcb_atom_t atom(const char* text)
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(text)), text);
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QByteArray name(xcb_window_t window)
    {
        for (const xcb_atom_t property : {m_netWmName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
            const auto cookie =
                xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
            const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
                xcb_get_property_reply(m_connection, cookie, nullptr), &std::free);
            if (reply && xcb_get_property_value_length(reply.get()) > 0)
                return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                  xcb_get_property_value_length(reply.get()));
        }
        return QByteArray();
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
};

// An Xvfb display of the benchmark's own (it picks a free number; no reset between clients).
class Xvfb
{
public:
    bool start()
    {
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QByteArray number;
        while (!number.contains('\n') && m_process.waitForReadyRead(20000))
            number += m_process.readAllStandardOutput();
        m_display = ':' + number.trimmed();
        return number.contains('\n');
    }
    ~Xvfb()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    const QByteArray& display() const { return m_display; }

private:
    QProcess m_process;
    QByteArray m_display;
};

// Milliseconds from the start of the program to the map of its window; nullopt when none came.
std::optional<double> timeStart(MapWatch& watch, const QProcessEnvironment& env, const QString& program,
                                const QStringList& arguments, const QByteArray& title)
{
    watch.drain();
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool mapped = process.waitForStarted() && watch.waitForMapped(title, 30000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    process.kill();
    process.waitForFinished();
    return mapped ? std::optional<double>(ms) : std::nullopt;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The build installed into a temporary prefix, as the end-to-end tests install it.
QString installBuild(const QTemporaryDir& prefix)
{
    QProcess install;
    install.start(QStringLiteral(MURKVANE_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(MURKVANE_BINARY_DIR),
                   QStringLiteral("--prefix"), prefix.path()});
    if (!install.waitForFinished(120000) || install.exitCode() != 0)
        return QString();
    return prefix.path() + QStringLiteral("/bin/murkvane");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 15);
    QTemporaryDir prefix;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : installBuild(prefix);
    if (program.isEmpty()) {
        std::printf("the build could not be installed into %s\n", qPrintable(prefix.path()));
        return 1;
    }
    Xvfb xvfb;
    if (!xvfb.start()) {
        std::printf("Xvfb did not start\n");
        return 1;
    }
    MapWatch watch(xvfb.display());
    if (!watch.ok()) {
        std::printf("cannot connect to %s\n", xvfb.display().constData());
        return 1;
    }

    // A machine of its own, with a login password set: the usual start.
    TestMachine machine;
    app::LoginPassword(*machine.state().AppRegistry, machine.state().AppKeyPath())
        .store(QStringLiteral("pw"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("MURKVANE_NO_ELEVATION"), QStringLiteral("1"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    const QString reference = QStringLiteral(MURKVANE_STARTUP_REFERENCE);
    const QStringList referenceArguments{QString::fromLatin1(kReferenceTitle)};
    // One start of each first: files in the page cache, as on any later start.
    timeStart(watch, env, program, {}, kLoginTitle);
    timeStart(watch, env, reference, referenceArguments, kReferenceTitle);
    std::vector<double> ours;
    std::vector<double> bare;
    for (int i = 0; i < runs; ++i) {
        const auto a = timeStart(watch, env, program, {}, kLoginTitle);
        const auto b = timeStart(watch, env, reference, referenceArguments, kReferenceTitle);
        if (!a || !b) {
            std::printf("%s showed no window\n", !a ? qPrintable(program) : qPrintable(reference));
            return 1;
        }
        ours.push_back(*a);
        bare.push_back(*b);
    }
    const double programMs = median(ours);
    const double referenceMs = median(bare);
    std::printf("start-up to the login window: %.0f ms (median of %d; fastest %.0f ms)\n", programMs, runs,
                *std::min_element(ours.begin(), ours.end()));
    std::printf("a bare Qt Widgets window: %.0f ms (median; fastest %.0f ms)\n", referenceMs,
                *std::min_element(bare.begin(), bare.end()));
    std::printf("ratio %.2f\n", programMs / referenceMs);
    return 0;
}
