/* The floor of a whole run: its own file operations and what a safe run
 * must do besides, nothing else. The zone file is read for the date; every
 * file is opened relative to its directory's handle, and each open checked
 * for a regular file; the bulletin directory is locked; the stop signals
 * are caught, and wait while a temporary file comes into being; each
 * bulletin is written in one write, synced and renamed, keeping the old
 * one's owner and mode; the directory is synced once, at the end.
 * Usage: floor HOME OUTDIR, with HOME holding QX.CNF and TMLOGGER.XBS. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void say(const char* line) {
  char buffer[128];
  size_t n = strlen(line);
  memcpy(buffer, line, n);
  memcpy(buffer + n, "\r\n", 2);
  if (write(1, buffer, n + 2) != (ssize_t)(n + 2)) exit(101);
}

static int open_file(int dir, const char* name, int flags) {
  struct stat info;
  int fd = openat(dir, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) exit(5);
  return fd;
}

static void probe(int dir, const char* name) {
  struct stat info;
  if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) exit(2);
  if (close(open_file(dir, name, O_RDWR)) != 0) exit(5);
}

static void handler(int signal_number) { (void)signal_number; }

static void bulletin(int dir, const char* name, size_t size) {
  static char bytes[16384];
  struct stat old;
  int replacing = fstatat(dir, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGHUP);
  sigaddset(&stops, SIGQUIT);
  unlinkat(dir, ".hourplot-new", 0);
  sigprocmask(SIG_BLOCK, &stops, &before);
  int fd = openat(dir, ".hourplot-new", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  sigprocmask(SIG_SETMASK, &before, NULL);
  if (fd < 0) exit(5);
  /* A new bulletin is the directory owner's, as the lock file is. */
  if (!replacing && fstat(dir, &old) != 0) exit(5);
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) exit(5);
  if (fchmod(fd, replacing ? old.st_mode & 0777 : 0644) != 0) exit(5);
  memset(bytes, ' ', size);
  if (write(fd, bytes, size) != (ssize_t)size) exit(101);
  if (fsync(fd) != 0 || close(fd) != 0 || renameat(dir, ".hourplot-new", dir, name) != 0) exit(101);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char record[725], line[4096];
  static char zone[16384];
  /* The chart is of the days before today: the local date, from the zone file. */
  int fd = open("/etc/localtime", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd >= 0 && (fstat(fd, &info) != 0 || read(fd, zone, sizeof zone) < 0 || close(fd) != 0)) return 201;
  say("");
  say(" hourplot version 2.2 by Vandrel  7/2/89 ");
  say("     note: this is the \"pure ascii\" version ");
  say("");
  int home = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0) return 3;
  probe(home, "TMLOGGER.XBS");
  probe(home, "QX.CNF");
  fd = open_file(home, "QX.CNF", O_RDONLY);
  if (pread(fd, line, sizeof line, 0) < 0 || close(fd) != 0) return 100;
  for (int index = 0; index < 14; ++index) {
    fd = open_file(home, "TMLOGGER.XBS", O_RDWR);
    if (pread(fd, record, sizeof record, 725L * index) != sizeof record || close(fd) != 0) return 100;
  }
  say(" 13 days found.");
  say(" output is to C:\\FILES\\BULL7");
  int out = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (out < 0) return 3;
  struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
  int lock_file = openat(out, ".hourplot.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_file < 0 || fcntl(lock_file, F_OFD_SETLK, &lock) != 0) return 5;
  struct sigaction action = {.sa_handler = handler};
  for (int stop = 0; stop < 4; ++stop) sigaction((int[]){SIGTERM, SIGINT, SIGHUP, SIGQUIT}[stop], &action, NULL);
  bulletin(out, "BULL7", 6434);
  bulletin(out, "BULL7.cbs", 8898);
  if (fsync(out) != 0) return 101;
  say("");
  say(" finished OK , exit with error level = 0 ");
  say("");
  return 0;
}
