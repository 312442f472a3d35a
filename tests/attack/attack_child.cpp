// The attacker: runs as an unprivileged user (started through setpriv) and, until it gets SIGTERM,
// swaps a folder of its own with a symbolic link to a decoy as fast as it can:
//   attack_child <folder> <name> <link target>
// It exchanges <folder>/<name> and <folder>/<name>.lnk (a link to <link target>, made whenever it
// is missing) with renameat2(RENAME_EXCHANGE). On SIGTERM it puts the real folder back under its
// name and prints the number of swaps done.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};

void onTerm(int)
{
    g_stop = true;
}

int exchange(const std::string& a, const std::string& b)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: attack_child <folder> <name> <link target>\n");
        return 2;
    }
    struct sigaction action
    {
    };
    action.sa_handler = onTerm;
    ::sigaction(SIGTERM, &action, nullptr);
    const std::string real = std::string(argv[1]) + '/' + argv[2];
    const std::string link = real + ".lnk";
    long long swaps = 0;
    std::printf("ready\n");
    std::fflush(stdout);
    while (!g_stop) {
        if (::symlink(argv[3], link.c_str()) != 0 && errno != EEXIST) {
            ::usleep(100); // the folder is not there yet
            continue;
        }
        if (exchange(real, link) == 0)
            ++swaps;
        else
            ::usleep(10);
    }
    struct stat st
    {
    };
    if (::lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        exchange(real, link);
    std::printf("%lld\n", swaps);
    return 0;
}
