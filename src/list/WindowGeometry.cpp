/*
 * Reads and writes the main window's size, state and list column widths as text values in the
 * settings section of an ini file. load turns the stored values into a starting size for a given
 * screen, falling back when a value is missing, zero or too large. storeResize and
 * storeColumnWidth write values back, and columnWidth reads a column only when its key exists.
 */
#include "list/WindowGeometry.h"

#include "core/AppState.h"
#include "platform/IniFile.h"

#include <cmath>

namespace list {

namespace {

const QString KeyWidth = QStringLiteral("Width");
const QString KeyHeight = QStringLiteral("Height");
const QString KeyWindowState = QStringLiteral("WindowState");

// A missing key reads as empty text, which fails toInt and gives the fallback, as does any other
// non-number.
int readInteger(const platform::IniFile& ini, const QString& key, int fallback)
{
    bool ok = false;
    const int value = ini.readString(core::SettingsSection, key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QString columnKey(int column)
{
    // Column 0 is stored as "Column1", column 1 as "Column2".
    return QStringLiteral("Column") + QString::number(column + 1);
}

} // namespace

WindowGeometry::Stored WindowGeometry::load(const platform::IniFile& ini, QSize screen)
{
    Stored g;
    const int width = readInteger(ini, KeyWidth, 0);
    const int height = readInteger(ini, KeyHeight, 0);
    // Rounds to nearest with halves to even (the default rounding mode).
    const int fallbackHeight = int(std::nearbyint(screen.width() / 2.3));
    g.size.setWidth(width != 0 && width <= screen.width() ? width : screen.height());
    g.size.setHeight(height != 0 && height <= screen.height() ? height : fallbackHeight);
    // Any value but exactly "Maximized" starts the window in its normal state.
    g.maximized = ini.readString(core::SettingsSection, KeyWindowState) == u"Maximized";
    return g;
}

void WindowGeometry::storeResize(platform::IniFile& ini, State state, QSize normalSize)
{
    if (state == State::Normal) {
        ini.writeString(core::SettingsSection, KeyHeight, QString::number(normalSize.height()));
        ini.writeString(core::SettingsSection, KeyWidth, QString::number(normalSize.width()));
        ini.writeString(core::SettingsSection, KeyWindowState, QStringLiteral("Normal"));
    } else if (state == State::Maximized) {
        ini.writeString(core::SettingsSection, KeyWindowState, QStringLiteral("Maximized"));
    }
}

std::optional<int> WindowGeometry::columnWidth(const platform::IniFile& ini, int column)
{
    // A column without a stored key gives nothing, so its width is left as it is; a present but
    // unreadable value gives 100.
    if (!ini.valueExists(core::SettingsSection, columnKey(column)))
        return std::nullopt;
    return readInteger(ini, columnKey(column), 100);
}

void WindowGeometry::storeColumnWidth(platform::IniFile& ini, int column, int width)
{
    ini.writeString(core::SettingsSection, columnKey(column), QString::number(width));
}

} // namespace list
