/* The floors for the scan benchmark: a walk that lists every folder with
 * getdents64 into one buffer and enters sub-folders through openat, and does
 * nothing else. With -j N, N threads share the folders in no particular order:
 * the limit a walk that keeps its order can approach.
 *   bare_walk [-j N] ROOT   prints the number of entries seen. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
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

/* Folders opened and not yet listed, shared by the threads (-j). */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t more = PTHREAD_COND_INITIALIZER;
static int* queue;
static size_t queued, queueCap, busy;
static int threads = 1;
static unsigned long entries;

/* Hands a folder to an idle thread when the queue has room; else the caller walks it. */
static int Share(int fd) {
    if (threads == 1) return 0;
    pthread_mutex_lock(&lock);
    int taken = queued < queueCap;
    if (taken) {
        queue[queued++] = fd;
        pthread_cond_signal(&more);
    }
    pthread_mutex_unlock(&lock);
    return taken;
}

static void walk(int fd, char* buf, size_t size, unsigned long* seen) {
    /* Sub-folder names are kept until the listing is done, as a real walk must. */
    size_t cap = 4096, len = 0;
    char* subs = malloc(cap);
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, size);
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            struct dirent64_rec* d = (struct dirent64_rec*)(buf + off);
            off += d->d_reclen;
            if (d->d_name[0] == '.' && (!d->d_name[1] || (d->d_name[1] == '.' && !d->d_name[2]))) continue;
            ++*seen;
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
        if (Share(sub)) continue;
        walk(sub, buf, size, seen);
        close(sub);
    }
    free(subs);
}

static void* reader(void* arg) {
    (void)arg;
    char* buf = malloc(65536);
    unsigned long seen = 0;
    pthread_mutex_lock(&lock);
    for (;;) {
        while (queued == 0 && busy > 0) pthread_cond_wait(&more, &lock);
        if (queued == 0) break;
        int fd = queue[--queued];
        ++busy;
        pthread_mutex_unlock(&lock);
        walk(fd, buf, 65536, &seen);
        close(fd);
        pthread_mutex_lock(&lock);
        if (--busy == 0 && queued == 0) pthread_cond_broadcast(&more);
    }
    entries += seen;
    pthread_mutex_unlock(&lock);
    free(buf);
    return NULL;
}

int main(int argc, char** argv) {
    int arg = 1;
    if (argc > 3 && strcmp(argv[1], "-j") == 0) {
        threads = atoi(argv[2]);
        arg = 3;
    }
    if (argc != arg + 1 || threads < 1) {
        fprintf(stderr, "usage: bare_walk [-j N] ROOT\n");
        return 2;
    }
    int fd = open(argv[arg], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        perror(argv[arg]);
        return 1;
    }
    if (threads == 1) {
        static char buf[65536];
        walk(fd, buf, sizeof buf, &entries);
        close(fd);
    } else {
        queueCap = 256;
        queue = malloc(queueCap * sizeof *queue);
        queue[queued++] = fd;
        pthread_t t[64];
        if (threads > 64) threads = 64;
        for (int i = 0; i < threads; ++i) pthread_create(&t[i], NULL, reader, NULL);
        for (int i = 0; i < threads; ++i) pthread_join(t[i], NULL);
    }
    printf("%lu\n", entries);
    return 0;
}
