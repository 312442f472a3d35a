#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace platform {
class IniFile;
}

namespace list {

// The main window's size, state and column widths in settings.ini.
class WindowGeometry
{
public:
    enum class State { Normal, Maximized, Minimized };

    struct Stored
    {
        QSize size;
        bool maximized = false;
    };

    // The size and state to start with on a screen of the given size. A stored width that is 0,
    // unreadable or wider than the screen gives the screen's height; a height that is 0, unreadable
    // or taller than the screen gives the screen's width / 2.3 (rounded, halves to even).
    static Stored load(const platform::IniFile& ini, QSize screen);
    // Written at every size or state change once the stored geometry has been applied.
    static void storeResize(platform::IniFile& ini, State state, QSize normalSize);
    // The width of list column 0, 1 or 2 when "Column1".."Column3" is present (unreadable: 100).
    static std::optional<int> columnWidth(const platform::IniFile& ini, int column);
    static void storeColumnWidth(platform::IniFile& ini, int column, int width);

    // The smallest size the window can be given.
    static constexpr int MinimumWidth = 300;
    static constexpr int MinimumHeight = 300;
};

} // namespace list
