/* The floor for the scan benchmark: a single-threaded walk that lists every folder
 * with getdents64 into one buffer and enters sub-folders through openat, and does
 * nothing else.   bare_walk ROOT   prints the number of entries seen. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

struct dirent64_rec {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

static char buf[65536];
static unsigned long entries;

static void walk(int fd) {
    /* Sub-folder names are kept until the listing is done, as a real walk must. */
    size_t cap = 4096, len = 0;
    char* subs = malloc(cap);
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            struct dirent64_rec* d = (struct dirent64_rec*)(buf + off);
            off += d->d_reclen;
            if (d->d_name[0] == '.' && (!d->d_name[1] || (d->d_name[1] == '.' && !d->d_name[2]))) continue;
            ++entries;
            if (d->d_type == DT_DIR) {
                size_t l = strlen(d->d_name) + 1;
                if (len + l > cap) subs = realloc(subs, cap = 2 * (len + l));
                memcpy(subs + len, d->d_name, l);
                len += l;
            }
        }
    }
    for (size_t at = 0; at < len; at += strlen(subs + at) + 1) {
        int sub = openat(fd, subs + at, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        walk(sub);
        close(sub);
    }
    free(subs);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: bare_walk ROOT\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    walk(fd);
    close(fd);
    printf("%lu\n", entries);
    return 0;
}
