/* The floor of a whole run: exactly its file operations and nothing else.
 * Usage: floor HOME OUTDIR, with HOME holding qx.cnf and tmlogger.xbs. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static void say(const char* line) {
  char buffer[128];
  size_t n = strlen(line);
  memcpy(buffer, line, n);
  memcpy(buffer + n, "\r\n", 2);
  if (write(1, buffer, n + 2) != (ssize_t)(n + 2)) exit(101);
}

static void probe(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) exit(2);
  int fd = open(path, O_RDWR);
  if (fd < 0 || close(fd) != 0) exit(5);
}

static void bulletin(const char* dir, const char* name, size_t size) {
  char temp[512], final[512], bytes[1024];
  snprintf(temp, sizeof temp, "%s/.hourplot-XXXXXX", dir);
  snprintf(final, sizeof final, "%s/%s", dir, name);
  int fd = mkstemp(temp);
  if (fd < 0 || fchmod(fd, 0644) != 0) exit(5);
  memset(bytes, ' ', sizeof bytes);
  for (size_t done = 0; done < size; done += sizeof bytes)
    if (write(fd, bytes, size - done < sizeof bytes ? size - done : sizeof bytes) < 0) exit(101);
  if (fsync(fd) != 0 || close(fd) != 0 || rename(temp, final) != 0) exit(101);
  int dirfd = open(dir, O_RDONLY | O_DIRECTORY);
  if (dirfd < 0 || fsync(dirfd) != 0 || close(dirfd) != 0) exit(101);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char log[512], config[512], record[725], line[256];
  snprintf(log, sizeof log, "%s/TMLOGGER.XBS", argv[1]);
  snprintf(config, sizeof config, "%s/QX.CNF", argv[1]);
  /* The chart is of the days before today: the local date is read. */
  time_t now = time(NULL);
  struct tm local;
  if (localtime_r(&now, &local) == NULL) return 201;
  say("");
  say(" hourplot version 2.2 by Vandrel  7/2/89 ");
  say("     note: this is the \"pure ascii\" version ");
  say("");
  probe(log);
  probe(config);
  int fd = open(config, O_RDONLY);
  if (fd < 0 || read(fd, line, 128) < 0 || close(fd) != 0) return 100;
  say(" LN= shows no lan present ");
  for (int index = 0; index < 14; ++index) {
    fd = open(log, O_RDWR);
    if (fd < 0 || lseek(fd, 725L * index, SEEK_SET) < 0 || read(fd, record, sizeof record) != sizeof record ||
        close(fd) != 0)
      return 100;
  }
  say(" 13 days found.");
  say(" output is to C:\\FILES\\BULL7");
  bulletin(argv[2], "BULL7", 6434);
  bulletin(argv[2], "BULL7.cbs", 8898);
  say("");
  say(" finished OK , exit with error level = 0 ");
  say("");
  return 0;
}
