// Stored Secret128 values come from the registry and from backup files: any text must decode
// without a fault, and a value that passes the check must survive a decode and encode round.

#include "core/Secret128.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString decoded = Secret128Coz(stored);
    const bool valid = Secret128Duzgunmu(stored);
    if (stored.size() < 5 && (valid || !decoded.isEmpty()))
        std::abort();
    // Whatever was decoded encodes to a value that passes the check and decodes to the same text.
    const QString again = Secret128Yap(decoded);
    if (!Secret128Duzgunmu(again) || Secret128Coz(again) != decoded)
        std::abort();
    return 0;
}
