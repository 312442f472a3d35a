#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The raw version resource built into a program file. Returns false with *error set (the system's
// message, or a description of what is missing) when the file carries none.
bool readVersionResource(const QString& programFile, QByteArray* resource, QString* error);

} // namespace platform
