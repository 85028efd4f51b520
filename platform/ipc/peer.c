/*
 * Gives peer programs a plain C path to this program's windows. It finds and checks the per-user
 * run directory, connects to a Unix socket in it by window handle or class name, checks that the
 * listener runs as the same user, and sends one 12-byte message. It also maps shared blocks under
 * the name rule the program uses.
 */
#define _GNU_SOURCE
#include "platform/ipc/peer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

int tavro_peer_run_dir(char* buf, size_t size, int create)
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    int n;
    struct stat st;
    if (runtime && runtime[0] == '/')
        n = snprintf(buf, size, "%s/tavro", runtime);
    else
        n = snprintf(buf, size, "/tmp/tavro-%u", (unsigned)geteuid());
    if (n < 0 || (size_t)n >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    /* An existing entry is accepted here; what it is and who owns it is checked next. */
    if (create && mkdir(buf, 0700) != 0 && errno != EEXIST)
        return -1;
    /* lstat is used rather than stat, so a symlink at this path is seen as a symlink and refused
       rather than followed. */
    if (lstat(buf, &st) != 0)
        return -1;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    if (st.st_uid != geteuid()) {
        errno = EPERM;
        return -1;
    }
    /* Ours but opened up to others: close it again rather than refuse. */
    if ((st.st_mode & 07777) != 0700 && chmod(buf, 0700) != 0)
        return -1;
    return 0;
}

static int connect_path(const char* path)
{
    struct sockaddr_un addr;
    int fd;
    /* sun_path must leave room for the terminating NUL, hence the >= test. */
    if (strlen(path) >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, path);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
        /* errno is saved across close so the caller still sees why connect failed. */
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

static void put_le32(unsigned char* p, uint32_t v)
{
    /* The byte order is little-endian whatever the host: 4037 is written as C5 0F 00 00. */
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

int tavro_peer_post_path(const char* path, uint32_t message, uint32_t code, int32_t data)
{
    unsigned char msg[12];
    struct ucred cred;
    socklen_t len = sizeof cred;
    size_t done = 0;
    int fd = connect_path(path);
    if (fd < 0)
        return -1;
    /* Only our own user's windows get our messages. */
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    /* The signed data keeps its bit pattern, so -1 is sent as FF FF FF FF. */
    put_le32(msg, message);
    put_le32(msg + 4, code);
    put_le32(msg + 8, (uint32_t)data);
    while (done < sizeof msg) {
        /* With MSG_NOSIGNAL, a listener that has closed its end gives an EPIPE error instead of a
           SIGPIPE that would end this program. A short write resumes from done, and EINTR retries. */
        ssize_t w = send(fd, msg + done, sizeof msg - done, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        /* A send of zero bytes also counts as failure, so the loop cannot spin. */
        if (w <= 0) {
            int e = errno;
            close(fd);
            errno = e;
            return -1;
        }
        done += (size_t)w;
    }
    close(fd);
    return 0;
}

int tavro_peer_alive(const char* path)
{
    /* connect succeeds only when a listener is bound; a leftover socket file gives ECONNREFUSED
       and counts as not alive. */
    int fd = connect_path(path);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

int tavro_peer_post(uint32_t handle, uint32_t message, uint32_t code, int32_t data)
{
    char dir[256], path[300];
    if (handle == 0) {
        errno = EINVAL;
        return -1;
    }
    if (tavro_peer_run_dir(dir, sizeof dir, 0) != 0)
        return -1;
    /* dir holds at most 255 characters and "/h%08X" adds 10, so path never truncates; handle
       0x1A2B becomes "h00001A2B". */
    snprintf(path, sizeof path, "%s/h%08X", dir, (unsigned)handle);
    return tavro_peer_post_path(path, message, code, data);
}

int tavro_peer_post_class(const char* class_name, uint32_t message, uint32_t code, int32_t data)
{
    char dir[256], path[300];
    int n;
    /* A slash would let the name reach outside the run directory. */
    if (!class_name || !class_name[0] || strchr(class_name, '/')) {
        errno = EINVAL;
        return -1;
    }
    if (tavro_peer_run_dir(dir, sizeof dir, 0) != 0)
        return -1;
    n = snprintf(path, sizeof path, "%s/class-%s", dir, class_name);
    /* Class names have no length limit, so truncation is checked here, unlike for a handle. */
    if (n < 0 || (size_t)n >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return tavro_peer_post_path(path, message, code, data);
}

void* tavro_peer_open_block(const char* name, size_t size)
{
    char shm[64];
    struct stat st = {0};
    void* view;
    int fd;
    /* The same name the program gives its blocks: cut to 20 characters. */
    snprintf(shm, sizeof shm, "/%.20s.%u", name, (unsigned)geteuid());
    /* The name is at most 1 + 20 + 1 + 10 characters plus NUL, so it always fits in shm. */
    fd = shm_open(shm, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return NULL;
    /* Only a block of our own user that holds at least size bytes is mapped; a size of 0 is
       refused. */
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (size_t)st.st_size < size || size == 0) {
        int e = st.st_uid != geteuid() ? EPERM : EINVAL;
        close(fd);
        errno = e;
        return NULL;
    }
    view = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    /* The mapping stays valid after its descriptor is closed, so only the view has to be kept. */
    close(fd);
    return view == MAP_FAILED ? NULL : view;
}

void tavro_peer_close_block(void* view, size_t size)
{
    /* size must be the same value that was passed to tavro_peer_open_block. */
    if (view)
        munmap(view, size);
}
