/* Posting to this user's windows and opening shared blocks from a peer
 * program.  Plain C, no Qt, so that programs outside this one can use it.
 * A message is 12 bytes, little-endian: u32 message, u32 first parameter,
 * i32 second parameter; a code that carries a pair packs the first code in
 * the high 16 bits and the second in the low 16 bits. */
#ifndef TAVRO_PEER_H
#define TAVRO_PEER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Posts to the window with this handle (<rundir>/h%08X).  0 ok, -1 with errno
 * set (ECONNREFUSED when nobody listens there, EPERM when the listener is not
 * our own user). */
int tavro_peer_post(uint32_t handle, uint32_t message, uint32_t code, int32_t data);
/* Posts to the running instance of a program (<rundir>/class-<class_name>). */
int tavro_peer_post_class(const char* class_name, uint32_t message, uint32_t code, int32_t data);

/* Maps an existing block "/<name>.<uid>" of our own user, at least size bytes;
 * NULL on failure (errno set). */
void* tavro_peer_open_block(const char* name, size_t size);
void tavro_peer_close_block(void* view, size_t size);

/* Lower-level pieces the program itself shares. */
/* Writes the rundir into buf ($XDG_RUNTIME_DIR/tavro, else /tmp/tavro-<uid>).
 * With create, makes it (0700) when missing.  Checks it: -1 with errno ELOOP
 * for a symlink, ENOTDIR for something else than a folder, EPERM for another
 * owner, ENAMETOOLONG when buf is too small; a folder of ours with a wider
 * mode is set back to 0700. */
int tavro_peer_run_dir(char* buf, size_t size, int create);
/* Sends one message on a local socket path; 0 ok, -1 with errno. */
int tavro_peer_post_path(const char* path, uint32_t message, uint32_t code, int32_t data);
/* 1 when something listens on the socket path, else 0. */
int tavro_peer_alive(const char* path);

#ifdef __cplusplus
}
#endif

#endif
