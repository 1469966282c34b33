/* The durability of one font written, and nothing else: SIZE bytes written to a temporary
 * in the current folder, the file flushed, renamed to NAME, the folder flushed; the same
 * calls the program's safe writer makes for `kalvoset convert A.psf B.psf`. Timed beside the
 * program and psfxtable by peer_series.py, it shows what the two flushes alone cost.
 *
 * usage: flushes_alone NAME SIZE */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: flushes_alone NAME SIZE\n");
    return 2;
  }
  const size_t size = (size_t)strtoul(argv[2], NULL, 10);
  char* bytes = calloc(size ? size : 1, 1);
  char temporary[4096];
  snprintf(temporary, sizeof temporary, ".%s.flush", argv[1]);
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (bytes == NULL || fd < 0 || write(fd, bytes, size) != (ssize_t)size || fsync(fd) != 0 ||
      close(fd) != 0 || rename(temporary, argv[1]) != 0) {
    perror("flushes_alone");
    return 1;
  }
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || fsync(folder) != 0) {
    perror("flushes_alone: the folder");
    return 1;
  }
  close(folder);
  free(bytes);
  return 0;
}
