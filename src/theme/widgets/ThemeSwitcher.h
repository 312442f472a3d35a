#pragma once

#include "theme/ThemeChoice.h"

#include <QObject>

#include <functional>

class QAction;

namespace theme {

class SystemThemeWatcher;

// The main window's theme items (Automatic, Dark, Light): their marks when the window is created,
// the three commands, and following the system's setting while "Automatic" is checked.
class ThemeSwitcher : public QObject
{
    Q_OBJECT

public:
    struct Items
    {
        QAction* automatic = nullptr;
        QAction* dark = nullptr;
        QAction* light = nullptr;
    };

    // columnCaptionFix sets the main list's first column caption after every switch.
    ThemeSwitcher(const Items& items, std::function<void()> columnCaptionFix, QObject* parent);

    // The main-window theme set-up: the look is already applied; sets the flag and the marks.
    void setUp();

    void Automatic1Click();
    void Dark1Click();
    void Light1Click();
    // The system's appearance settings changed: under "Automatic", follow them.
    void WMSettingChange();

private:
    Items m_items;
    std::function<void()> m_columnCaptionFix;
    SystemThemeWatcher* m_watcher = nullptr;

    void check(QAction* item);
    void storeChoice(ThemeChoice::Choice choice);
    void applyLook(bool dark);
};

} // namespace theme
