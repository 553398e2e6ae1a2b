// Runs a program as it runs on a file system without unnamed temporary files (O_TMPFILE): the
// kernel answers every such open with EOPNOTSUPP, as those file systems do.
//
//     without_tmpfile PROGRAM [ARGUMENT]...

#include <fcntl.h>
#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: without_tmpfile PROGRAM [ARGUMENT]...\n");
        return 2;
    }
    constexpr scmp_datum_t tmpfile_bits = O_TMPFILE & ~O_DIRECTORY;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    const bool ok =
        filter != nullptr &&
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(EOPNOTSUPP), SCMP_SYS(open), 1,
                         SCMP_A1(SCMP_CMP_MASKED_EQ, tmpfile_bits, tmpfile_bits)) == 0 &&
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(EOPNOTSUPP), SCMP_SYS(openat), 1,
                         SCMP_A2(SCMP_CMP_MASKED_EQ, tmpfile_bits, tmpfile_bits)) == 0 &&
        seccomp_load(filter) == 0;
    if (!ok) {
        std::fprintf(stderr, "without_tmpfile: cannot install the filter\n");
        return 125;
    }
    seccomp_release(filter);
    ::execv(argv[1], argv + 1);
    std::perror("without_tmpfile");
    return 127;
}
