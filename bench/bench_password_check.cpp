// How long the user waits after OK, and what a guess costs: one check of a typed password against
// the stored Argon2id record, compared with one SHA-256 of the same password (what a fast,
// unsalted hash would cost a guesser) measured in the same run.
//   bench_password_check [rounds=5]

#include "app/LoginPassword.h"
#include "app/PasswordHash.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 5);
    const QString password = QStringLiteral("correct horse battery staple");

    std::vector<double> hashMs;
    std::vector<double> checkMs;
    QString record;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        record = *app::LoginPassword::recordOf(password);
        hashMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        if (!app::LoginPassword::check(record, password).matches) {
            std::fprintf(stderr, "check failed\n");
            return 1;
        }
        checkMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    const QByteArray bytes = password.toUtf8();
    constexpr int kShaRounds = 200000;
    QElapsedTimer timer;
    timer.start();
    QByteArray digest;
    for (int i = 0; i < kShaRounds; ++i)
        digest = QCryptographicHash::hash(bytes + digest.left(1), QCryptographicHash::Sha256);
    const double shaMs = double(timer.nsecsElapsed()) / 1e6 / kShaRounds;

    const app::PasswordHash::Cost cost;
    std::printf("argon2id t=%u m=%u KiB p=%u, median of %d rounds\n", cost.passes, cost.memoryKiB, cost.lanes,
                rounds);
    std::printf("store (hash) : %8.1f ms\n", median(hashMs));
    std::printf("check (login): %8.1f ms\n", median(checkMs));
    std::printf("sha-256      : %8.5f ms (reference)\n", shaMs);
    std::printf("ratio check / sha-256: %.0f\n", median(checkMs) / shaMs);
    return 0;
}
