/*
 * Reads the version text built into a Linux program file. The whole file is mapped, or read when
 * mapping fails, and checked for the ELF magic. findSection then walks the 32- or 64-bit section
 * headers to the section named by kSectionName. That section's bytes, up to the first NUL, become
 * the resource.
 */
#include "platform/VersionResource.h"

#include <QFile>

#include <elf.h>

#include <cstring>

namespace platform {

namespace {

constexpr char kSectionName[] = ".brvlnver";

template <typename Ehdr, typename Shdr>
bool findSection(const QByteArray& image, QByteArray* out)
{
    if (image.size() < qsizetype(sizeof(Ehdr)))
        return false;
    Ehdr eh;
    std::memcpy(&eh, image.constData(), sizeof eh);
    // The sum is computed in quint64 so a large offset cannot wrap before the bound check. For
    // example, 30 headers of 64 bytes at offset 4000 need an image of at least 5920 bytes.
    const quint64 tableEnd = quint64(eh.e_shoff) + quint64(eh.e_shnum) * sizeof(Shdr);
    if (eh.e_shentsize != sizeof(Shdr) || eh.e_shstrndx >= eh.e_shnum || tableEnd > quint64(image.size()))
        return false;
    const auto sectionAt = [&](unsigned i) {
        Shdr sh;
        std::memcpy(&sh, image.constData() + eh.e_shoff + i * sizeof(Shdr), sizeof sh);
        return sh;
    };
    const Shdr names = sectionAt(eh.e_shstrndx);
    if (quint64(names.sh_offset) + names.sh_size > quint64(image.size()))
        return false;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const Shdr sh = sectionAt(i);
        // Sections whose name offset lies past the name table are skipped, and so are SHT_NOBITS
        // sections, which hold no file bytes.
        if (sh.sh_name >= names.sh_size || sh.sh_type == SHT_NOBITS)
            continue;
        const char* name = image.constData() + names.sh_offset + sh.sh_name;
        const size_t room = names.sh_size - sh.sh_name;
        // Equal length plus the compare matches only the exact name, never a longer name that
        // starts with it.
        if (strnlen(name, room) == sizeof kSectionName - 1 && std::memcmp(name, kSectionName, sizeof kSectionName) == 0) {
            if (quint64(sh.sh_offset) + sh.sh_size > quint64(image.size()))
                return false;
            *out = image.mid(qsizetype(sh.sh_offset), qsizetype(sh.sh_size));
            const qsizetype nul = out->indexOf('\0');
            if (nul >= 0)
                out->truncate(nul);
            return true;
        }
    }
    return false;
}

} // namespace

bool readVersionResource(const QString& programFile, QByteArray* resource, QString* error)
{
    QFile file(programFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const uchar* map = file.map(0, file.size());
    // fromRawData only points at the mapping, which stays valid only while the file is open.
    const QByteArray image = map ? QByteArray::fromRawData(reinterpret_cast<const char*>(map), file.size())
                                 : file.readAll();
    bool found = false;
    if (image.startsWith(ELFMAG)) {
        // Only the 64-bit class byte selects the 64-bit layout; every other value is parsed as
        // 32-bit.
        found = image.size() > EI_CLASS && image[EI_CLASS] == ELFCLASS64
                    ? findSection<Elf64_Ehdr, Elf64_Shdr>(image, resource)
                    : findSection<Elf32_Ehdr, Elf32_Shdr>(image, resource);
    }
    if (found)
        resource->detach(); // the mapping goes with the file
    else
        *error = QStringLiteral("The specified resource type cannot be found in the image file.");
    return found;
}

} // namespace platform
