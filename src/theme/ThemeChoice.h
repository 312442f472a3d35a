#pragma once

#include <QString>

#include <optional>

namespace platform {
class IniFile;
}

namespace theme {

// The user's theme choice in settings.ini (key "VCL") and what it means for the look.
class ThemeChoice
{
public:
    enum class Choice { Automatic, Dark, Light };

    static inline const QString Key = QStringLiteral("VCL");

    // The stored value: "Auto", "Dark" or "Light", compared exactly. An absent key is Automatic;
    // any other value is no choice at all (nullopt).
    static std::optional<Choice> stored(const platform::IniFile& ini);
    // Whether the key is there at all.
    static bool hasKey(const platform::IniFile& ini);
    // Whether the look at start-up is dark: "Dark", or "Auto" / no key under a dark system.
    static bool darkAtStart(const platform::IniFile& ini, bool systemDark);
    // The text the commands store for a choice.
    static QString valueText(Choice choice);
    // Stores the choice; false when settings.ini could not be written.
    static bool write(platform::IniFile& ini, Choice choice);
};

} // namespace theme
