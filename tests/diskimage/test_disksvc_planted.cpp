// Another local user against the disk service (run as the administrator): where that user can
// make the service's meeting folder first, they plant the folder or its lock files, and the
// service refuses to start (a text on standard error and in its log) instead of obeying them.
// Shared-memory objects planted under any name are never met: the service starts beside them.
// Without a planted folder the service starts, and that user cannot reach it.
// The second user is "nobody", taken by a child process of the test; it needs the test to run as
// root (as in CI), else the test is skipped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diskimage/intfserver.h"
#include "outside/disksvc/disksvc.h"
#include "platform/shm.h"
#include "tests/support/testfolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A process of the test's own making, ended by its id when the test is done with it.
struct Child {
  pid_t pid = -1;
  ~Child() { Stop(SIGKILL); }
  void Stop(int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// The scene of one case: a folder of the administrator's that everyone may enter, with a
// world-writable folder in it (as /tmp is) where the meeting folder is to be.
struct Scene {
  Scene() {
    chmod(base.c_str(), 0755);
    mkdir((base / "open").c_str(), 0);
    chmod((base / "open").c_str(), 01777);
    mkdir((base / "rt").c_str(), 0700);
  }
  // The shared-memory objects named after the meeting folder go with it: a planter ended by a
  // signal leaves its own behind.
  ~Scene() {
    struct stat st;
    if (stat(Meeting().c_str(), &st) == 0) {
      const std::string prefix = "qapt-global-" + std::to_string(st.st_ino) + "-";
      std::error_code ec;
      for (const auto& e : fs::directory_iterator("/dev/shm", ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) shm_unlink(("/" + e.path().filename().string()).c_str());
    }
    for (const std::string& shm : planted) shm_unlink(shm.c_str());
  }
  fs::path Meeting() const { return base / "open" / "glob"; }
  testsupport::TestFolder folder{"qapt-planted"};
  fs::path base{folder.Host()};
  std::vector<std::string> planted;  // shared-memory objects planted by the test
};

// Runs 'work' in a child that has become the other user (no groups but its own). With 'stay'
// the child reports the result of 'work' and waits to be ended (what it made stays live);
// else its exit status is the result.
bool AsOtherUser(uid_t uid, gid_t gid, const std::function<bool()>& work, bool stay, Child& child) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  child.pid = fork();
  if (child.pid == 0) {
    close(ready[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) _exit(3);
    const char ok = work() ? 'y' : 'n';
    if (!stay) _exit(ok == 'y' ? 0 : 1);
    (void)!write(ready[1], &ok, 1);
    for (;;) pause();
  }
  close(ready[1]);
  bool ok = false;
  if (stay) {
    struct pollfd p = {ready[0], POLLIN, 0};
    char c = 0;
    ok = poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c == 'y';
  } else {
    int status = 0;
    ok = waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child.pid = -1;
  }
  close(ready[0]);
  return ok;
}

struct ServiceRun {
  bool ended = false;  // it ended by itself within the time
  int status = -1;
  std::string err;     // its standard error
};

// The disk service program as the administrator, with these settings. A service that made its
// objects or has not ended after a few seconds has started; it is left running in 'running'
// when given, else ended.
ServiceRun RunService(const Scene& scene, const std::vector<std::string>& settings, Child* running = nullptr) {
  std::vector<std::string> env = {"QAPT_GLOBAL_DIR=" + scene.Meeting().string(),
                                  "XDG_RUNTIME_DIR=" + (scene.base / "rt").string()};
  env.insert(env.end(), settings.begin(), settings.end());
  const size_t given = env.size();
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    bool replaced = false;
    for (size_t i = 0; i < given; ++i) replaced |= kv.compare(0, env[i].find('=') + 1, env[i], 0, env[i].find('=') + 1) == 0;
    if (!replaced) env.push_back(kv);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string program = std::string(PROJECT_BINARY_DIR) + "/bin/QvDiskImageSvcx";
  const std::string errFile = (scene.base / "service.err").string();
  Child service;
  service.pid = fork();
  if (service.pid == 0) {
    int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  // Its client event is made last: once that is there, a service expected to start is up (a
  // planted folder may hold one of another user's).
  const fs::path up = scene.Meeting() / "event-QvDiskImageClientEvent.holders";
  ServiceRun run;
  for (int i = 0; i < 100 && !run.ended; ++i) {
    if (waitpid(service.pid, &run.status, WNOHANG) == service.pid) {
      run.ended = true;
      service.pid = -1;
    } else if (std::error_code ec; running && fs::exists(up, ec)) {
      usleep(100000);
      break;
    } else {
      usleep(50000);
    }
  }
  run.err = ReadAll(errFile);
  if (!run.ended && running) std::swap(running->pid, service.pid);
  return run;
}

}  // namespace

TEST(DiskServicePlanted, APlantedMeetingFolderIsRefusedAndPlantedObjectsAreNeverMet) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: a child of the test acts as a second user (nobody)";
  struct passwd* pw = getpwnam("nobody");
  if (!pw) GTEST_SKIP() << "there is no user \"nobody\" to act as the second user";
  const uid_t other = pw->pw_uid;
  const gid_t otherGroup = pw->pw_gid;
  const std::string otherGroupSetting = "QAPT_GLOBAL_GROUP=" + std::to_string(otherGroup);

  // What the other user can do before the service starts. 'stay': what it made is held live.
  struct TCase {
    const char* name;
    std::function<void(Scene&)> prepare;              // as the administrator
    std::function<bool(const Scene&)> plant;          // as the other user
    bool stay;
    std::vector<std::string> settings;                // the service's and the planter's
    std::string reason;                               // in the service's refusal
  };
  const auto runPlanter = [](const Scene& s, const std::vector<std::string>& settings) {
    setenv("QAPT_GLOBAL_DIR", s.Meeting().c_str(), 1);
    for (const std::string& kv : settings) putenv(strdup(kv.c_str()));
    static CDiskServiceHost* host = new CDiskServiceHost;  // held until the child is ended
    return host->Start(CDiskServiceHost::Options()) != FALSE;
  };
  const auto plantFile = [](const fs::path& p) {
    int fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    return fd >= 0 && close(fd) == 0;
  };
  const TCase cases[] = {
      {"the other user's own folder with the service's objects, held live", [](Scene&) {},
       [&](const Scene& s) { return runPlanter(s, {}); }, true, {}, "belongs to user " + std::to_string(other)},
      {"a folder every user may write to, with lock files in it",
       [](Scene& s) {
         mkdir(s.Meeting().c_str(), 0);
         chmod(s.Meeting().c_str(), 0777);
       },
       [&](const Scene& s) {
         return plantFile(s.Meeting() / "map-QvDiskImageSvcArea.gate") &&
                plantFile(s.Meeting() / "map-QvDiskImageSvcArea.holders");
       },
       false, {}, "may be written by every user"},
      {"a link to a folder of the administrator's",
       [](Scene& s) { mkdir((s.base / "real").c_str(), 0700); },
       [](const Scene& s) { return symlink((s.base / "real").c_str(), s.Meeting().c_str()) == 0; }, false, {},
       "is a symbolic link"},
      {"the configured group's folder, with objects a member of the group made, held live",
       [&](Scene& s) {
         mkdir(s.Meeting().c_str(), 0);
         (void)!chown(s.Meeting().c_str(), 0, otherGroup);
         chmod(s.Meeting().c_str(), 02770);
       },
       [&](const Scene& s) { return runPlanter(s, {otherGroupSetting}); }, true, {otherGroupSetting},
       "belongs to user " + std::to_string(other)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    ASSERT_FALSE(scene.base.empty());
    c.prepare(scene);
    Child planter;
    ASSERT_TRUE(AsOtherUser(other, otherGroup, [&] { return c.plant(scene); }, c.stay, planter));
    ServiceRun run = RunService(scene, c.settings);
    ASSERT_TRUE(run.ended) << "the service started on what another user planted";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
    EXPECT_NE(run.err.find("disk service: not started: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    const std::string log = ReadAll(scene.base / "rt" / "qaptransfer" / "QvDiskImageSvcx.log");
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
  }

  SCOPED_TRACE("without a planted folder the service starts and the other user cannot reach it");
  Scene scene;
  // The other user plants shared-memory objects under the names the objects had before their
  // names were drawn at random ("/qapt-global-<folder's inode>-<kind>-<name>"): the service
  // never meets them.
  mkdir(scene.Meeting().c_str(), 0700);
  struct stat folder;
  ASSERT_EQ(stat(scene.Meeting().c_str(), &folder), 0);
  for (const char* object : {"map-QvDiskImageSvcArea", "event-QvDiskImageSvcEvent", "event-QvDiskImageClientEvent"})
    scene.planted.push_back("/qapt-global-" + std::to_string(folder.st_ino) + "-" + object);
  Child planter;
  ASSERT_TRUE(AsOtherUser(other, otherGroup, [&] {
    for (const std::string& name : scene.planted) {
      int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, 0x4000 + 40) != 0 || close(fd) != 0) return false;
    }
    return true;
  }, false, planter));
  Child service;
  ServiceRun run = RunService(scene, {}, &service);
  ASSERT_FALSE(run.ended) << run.err;
  struct stat st;
  ASSERT_EQ(lstat(scene.Meeting().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  setenv("QAPT_GLOBAL_DIR", scene.Meeting().c_str(), 1);
  setenv("QAPT_DISKSVC_USER", "0", 1);
  setenv("QAPT_SERVICE_TABLE", "/nonexistent/services.txt", 1);  // nothing to start
  Child client;
  const std::string otherTemp = (scene.base / "open" / "other-tmp").string();
  EXPECT_TRUE(AsOtherUser(other, otherGroup, [&] {
    mkdir(otherTemp.c_str(), 0700);
    setenv("TMPDIR", otherTemp.c_str(), 1);
    if (OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, DISK_SERVICE_AREA) || GetLastError() != ERROR_ACCESS_DENIED)
      return false;
    CIntfServer intruder;
    DWORD mask = 0;
    return intruder.ListDisks(&mask, 0) == FALSE;
  }, false, client));
  CIntfServer own;  // the administrator's client is served
  DWORD mask = 0;
  EXPECT_TRUE(own.ListDisks(&mask, 0)) << GetLastError();
  for (const std::string& name : scene.planted) {  // and nothing reached the planted objects
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0) << name;
    std::string bytes(0x4000 + 40, '\1');
    EXPECT_EQ(read(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(bytes, std::string(0x4000 + 40, '\0')) << name;
    struct stat st;
    EXPECT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_uid, other) << name;
    close(fd);
  }
  service.Stop(SIGTERM);
  unsetenv("QAPT_GLOBAL_DIR");
  unsetenv("QAPT_DISKSVC_USER");
  unsetenv("QAPT_SERVICE_TABLE");
}
