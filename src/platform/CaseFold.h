#pragma once

#include <QString>

namespace platform {

// Full Unicode case folding, as used for registry key and value names: two names that fold to
// the same text name the same key or value ("STRASSE" and "straße" included).
QString caseFold(const QString& text);

} // namespace platform
