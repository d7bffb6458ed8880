// A loop device over a file for tests that need a real block device (root and /dev/loop-control);
// fd stays -1 when none can be had, and the device is detached at the end.
#pragma once
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

struct TLoopDevice {
  std::string path;
  int fd = -1;
  explicit TLoopDevice(const std::string& file) {
    int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return;
    int backing = open(file.c_str(), O_RDWR | O_CLOEXEC);
    for (int attempt = 0; attempt < 8 && fd < 0 && backing >= 0; ++attempt) {
      int n = ioctl(control, LOOP_CTL_GET_FREE);
      if (n < 0) break;
      std::string p = "/dev/loop" + std::to_string(n);
      int d = open(p.c_str(), O_RDWR | O_CLOEXEC);
      if (d < 0) break;
      if (ioctl(d, LOOP_SET_FD, backing) == 0) {
        fd = d;
        path = p;
      } else {
        close(d);  // taken by someone else meanwhile
      }
    }
    if (backing >= 0) close(backing);
    close(control);
  }
  ~TLoopDevice() {
    if (fd >= 0) {
      ioctl(fd, LOOP_CLR_FD, 0);
      close(fd);
    }
  }
};

