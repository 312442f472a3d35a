// murkvane-reg: Windows' reg.exe on the registry of this machine (see platform/RegTool.h).
// The machine folder is $MURKVANE_MACHINE_DIR, else the system's default for the user and for the
// identity this build carries (MURKVANE_COMPANY_NAME, MURKVANE_PRODUCT_NAME).

#include "platform/Platform.h"
#include "platform/RegTool.h"

#include <QFile>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    const auto write = [](std::FILE* stream, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
        std::fflush(stream);
    };
    platform::RegTool::Io io;
    io.out = [&](const QString& text) { write(stdout, text); };
    io.err = [&](const QString& text) { write(stderr, text); };
    io.readLine = []() -> std::optional<QString> {
        std::string line;
        if (!std::getline(std::cin, line))
            return std::nullopt;
        return QString::fromLocal8Bit(line.c_str(), qsizetype(line.size()));
    };
    const QString machineDir = platform::Platform::defaultMachineDir(QStringLiteral(MURKVANE_COMPANY_NAME),
                                                                     QStringLiteral(MURKVANE_PRODUCT_NAME));
    platform::RegTool tool(platform::RegTool::machineOpener(machineDir), io);
    return tool.run(arguments);
}
