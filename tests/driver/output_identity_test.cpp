// What an output file keeps of the file it replaces, as the users of a
// shared machine see it: its owner, group, mode, ACL, extended attributes,
// flags and other names; the kernel's refusals of a plain open; the new
// text never open to another user before it is the target's; and the
// process's own descriptors, written as they stand. Cases that need root,
// another user, a mount or a kernel setting say why they are skipped
// where the machine does not allow them.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_tarnik.h"

namespace tarnik::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr char kSource[] = "channel a\nP = a -> P\nQ = P [] STOP\n";

// In a child: runs as a user other than root.
void leaveRoot() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
}

// All that a user sees of a file but its inode number: its text (a link's
// target), type and mode, owner, group, number of names, extended
// attributes (its ACLs among them) and flags.
struct FileState {
  std::string text;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t links = 0;
  std::map<std::string, std::string> attributes;
  int flags = 0;
  bool operator==(const FileState&) const = default;
};

std::string describe(const FileState& f) {
  std::ostringstream s;
  s << f.text.size() << " bytes, mode " << std::oct << f.mode << std::dec << ", owner " << f.uid << ":" << f.gid
    << ", " << f.links << " names, flags " << std::hex << f.flags << std::dec << ", attributes";
  for (const auto& [name, value] : f.attributes) s << " " << name << "(" << value.size() << " bytes)";
  return s.str();
}

std::map<std::string, std::string> attributesOf(const fs::path& p) {
  std::map<std::string, std::string> out;
  std::string names(65536, '\0');
  const ssize_t n = ::llistxattr(p.c_str(), names.data(), names.size());
  for (std::size_t at = 0; n > 0 && at < static_cast<std::size_t>(n); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    std::string value(65536, '\0');
    const ssize_t v = ::lgetxattr(p.c_str(), name.c_str(), value.data(), value.size());
    value.resize(v < 0 ? 0 : static_cast<std::size_t>(v));
    out[name] = value;
  }
  return out;
}

FileState stateOf(const fs::path& p) {
  FileState f;
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  f.mode = st.st_mode;
  f.uid = st.st_uid;
  f.gid = st.st_gid;
  f.links = st.st_nlink;
  f.attributes = attributesOf(p);
  if (S_ISLNK(st.st_mode)) {
    f.text = fs::read_symlink(p).string();
    return f;
  }
  if (S_ISREG(st.st_mode)) f.text = readFile(p);
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    if (::ioctl(fd, FS_IOC_GETFLAGS, &f.flags) != 0) f.flags = 0;
    ::close(fd);
  }
  return f;
}

// Every file under `dir`, hidden ones too, and the directories themselves.
std::map<std::string, FileState> filesUnder(const fs::path& dir) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    files[entry.path().lexically_relative(dir).string()] = stateOf(entry.path());
  }
  return files;
}

::testing::AssertionResult sameFiles(const std::map<std::string, FileState>& is,
                                     const std::map<std::string, FileState>& expected) {
  std::string differ;
  for (const auto& [name, state] : is) {
    const auto e = expected.find(name);
    if (e == expected.end()) {
      differ += "\n  " + name + " (not expected): " + describe(state);
    } else if (!(e->second == state)) {
      differ += "\n  " + name + ": " + describe(state) + "\n    expected " + describe(e->second);
    }
  }
  for (const auto& [name, state] : expected) {
    if (!is.contains(name)) differ += "\n  " + name + " (missing)";
  }
  if (differ.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "files differ:" << differ;
}

// A POSIX ACL as the kernel keeps it in an extended attribute: entries of
// (tag, permissions, id) in the order of their tags.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id = 0xffffffff;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;

std::string aclValue(std::initializer_list<AclEntry> entries) {
  std::string bytes;
  const auto put = [&](auto v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(std::uint32_t{2});
  for (const AclEntry& e : entries) {
    put(e.tag);
    put(e.perm);
    put(e.id);
  }
  return bytes;
}

// Sets an attribute; why it cannot be set here, or "".
std::string setAttribute(const fs::path& p, const char* name, const std::string& value) {
  if (::setxattr(p.c_str(), name, value.data(), value.size(), 0) == 0) return "";
  return std::string("the file system here takes no ") + name + " (" + std::strerror(errno) + ")";
}

// Sets one of the file flags of chattr on `p`, or clears them all.
bool setFlag(const fs::path& p, int flag) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags = flag == 0 ? 0 : flags | flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0) ::close(fd);
  return set;
}

void oldFile(const fs::path& p, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
  writeFile(p, "old text\n");
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  if (uid != 0 || gid != 0) {
    ASSERT_EQ(::lchown(p.c_str(), uid, gid), 0);
  }
}

// Whether a child can have a mount of its own here.
bool privateMountsWork() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In the child, in a mount namespace of its own: no /proc, as in a chroot
// without one.
void withoutProc() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::umount2("/proc", MNT_DETACH) != 0) {
    ::_exit(125);
  }
}

// In the child, in a mount namespace of its own: volume.pl is mounted over
// out.pl, as a container's volume is.
void mountVolume() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("volume.pl", "out.pl", nullptr, MS_BIND, nullptr) != 0) {
    ::_exit(125);
  }
}

struct IdentityCase {
  const char* name;
  const char* target;
  // Makes the files under the directory of the run; why the case cannot
  // run here, or "".
  std::function<std::string(const fs::path&)> setUp;
  // The names under the directory that show the output afterwards; none
  // where the output is refused.
  std::vector<std::string> written;
  std::function<void()> inChild = {};
  bool needsRoot = false;
  const char* kernelSetting = nullptr;
  // What a plain open reports where the output is refused.
  const char* refusal = "permission denied (Permission denied)";
};

const std::vector<IdentityCase>& identityCases() {
  static const std::vector<IdentityCase> cases = {
      {"a file only its owner may read", "out.pl", [](const fs::path& d) { oldFile(d / "out.pl", 0600); return std::string(); },
       {"out.pl"}},
      {"an access ACL that lets another user read", "out.pl",
       [](const fs::path& d) {
         oldFile(d / "out.pl", 0640);
         return setAttribute(d / "out.pl", "system.posix_acl_access",
                             aclValue({{kUserObj, 6}, {kUser, 4, kNobody}, {kGroupObj, 0}, {kMask, 4}, {kOther, 0}}));
       },
       {"out.pl"}},
      {"no ACL, in a directory whose default ACL lets another user write", "shared/out.pl",
       [](const fs::path& d) {
         fs::create_directory(d / "shared");
         oldFile(d / "shared" / "out.pl", 0644);
         return setAttribute(d / "shared", "system.posix_acl_default",
                             aclValue({{kUserObj, 7}, {kUser, 6, kNobody}, {kGroupObj, 5}, {kMask, 7}, {kOther, 5}}));
       },
       {"shared/out.pl"}},
      {"a user attribute and the no-dump flag", "out.pl",
       [](const fs::path& d) {
         oldFile(d / "out.pl", 0644);
         if (!setFlag(d / "out.pl", FS_NODUMP_FL)) return std::string("the file system here keeps no file flags");
         return setAttribute(d / "out.pl", "user.origin", "made by hand");
       },
       {"out.pl"}},
      {"a second name", "out.pl",
       [](const fs::path& d) {
         oldFile(d / "out.pl", 0664);
         fs::create_hard_link(d / "out.pl", d / "other.pl");
         return std::string();
       },
       {"out.pl", "other.pl"}},
      {"a second name, with no /proc to open the file again through", "out.pl",
       [](const fs::path& d) {
         oldFile(d / "out.pl", 0664);
         fs::create_hard_link(d / "out.pl", d / "other.pl");
#if defined(__SANITIZE_ADDRESS__)
         // The sanitizer's runtime reads its own stack's bounds from /proc.
         return std::string("a sanitized program needs /proc");
#else
         return privateMountsWork() ? std::string() : std::string("no mount namespace can be made here");
#endif
       },
       {"out.pl", "other.pl"}, withoutProc, true},
      {"another user's file, written by root", "out.pl",
       [](const fs::path& d) {
         oldFile(d / "out.pl", 0640, kNobody, kNobody);
         return std::string();
       },
       {"out.pl"}, {}, true},
      {"set-user-ID and set-group-ID bits, written by root", "out.pl",
       [](const fs::path& d) {
         oldFile(d / "out.pl", 06755);
         return std::string();
       },
       {"out.pl"}, {}, true},
      {"another user's own file with an ACL and an attribute, written by that user", "mine/out.pl",
       [](const fs::path& d) {
         fs::create_directory(d / "mine");
         ::chown((d / "mine").c_str(), kNobody, kNobody);
         oldFile(d / "mine" / "out.pl", 0640, kNobody, kNobody);
         const std::string acl = setAttribute(d / "mine" / "out.pl", "system.posix_acl_access",
                                              aclValue({{kUserObj, 6}, {kUser, 4, 0}, {kGroupObj, 4}, {kMask, 4}, {kOther, 0}}));
         return acl.empty() ? setAttribute(d / "mine" / "out.pl", "user.origin", "theirs") : acl;
       },
       {"mine/out.pl"}, leaveRoot, true},
      {"root's file another user may write, in a directory that user may write", "open/out.pl",
       [](const fs::path& d) {
         fs::create_directory(d / "open");
         ::chmod((d / "open").c_str(), 0777);
         oldFile(d / "open" / "out.pl", 0666);
         return std::string();
       },
       {"open/out.pl"}, leaveRoot, true},
      {"a file mounted over the target", "out.pl",
       [](const fs::path& d) {
         oldFile(d / "out.pl", 0644);
         oldFile(d / "volume.pl", 0640);
         return privateMountsWork() ? std::string() : std::string("no mount namespace can be made here");
       },
       {"volume.pl"}, mountVolume, true},
      {"a dangling link another user put in a sticky directory", "sticky/link.pl",
       [](const fs::path& d) {
         fs::create_directory(d / "sticky");
         ::chmod((d / "sticky").c_str(), 01777);
         fs::create_symlink("made.pl", d / "sticky" / "link.pl");
         ::lchown((d / "sticky" / "link.pl").c_str(), kNobody, kNobody);
         return std::string();
       },
       {}, {}, true, "/proc/sys/fs/protected_symlinks"},
      {"another user's file in a sticky directory", "sticky/out.pl",
       [](const fs::path& d) {
         fs::create_directory(d / "sticky");
         ::chmod((d / "sticky").c_str(), 01777);
         oldFile(d / "sticky" / "out.pl", 0666, kNobody, kNobody);
         return std::string();
       },
       {}, {}, true, "/proc/sys/fs/protected_regular"},
      {"an append-only file", "out.pl",
       [](const fs::path& d) {
         oldFile(d / "out.pl", 0644);
         return setFlag(d / "out.pl", FS_APPEND_FL) ? std::string() : std::string("no file here can be made append-only");
       },
       {}, {}, true, nullptr, "permission denied (Operation not permitted)"},
  };
  return cases;
}

// Each target keeps all it had but its text, which is the output; its
// other names show the output too; the source is intact, and nothing
// hidden is left. A target a plain open would refuse is refused, with
// that open's report, and every file is left as it was.
TEST(OutputIdentity, TheTargetKeepsAllButItsText) {
  TempDir reference;
  writeFile(reference.path() / "spec.csp", kSource);
  ASSERT_EQ(runTarnik({"translate", "spec.csp", "--prologOut", "out.pl"}, reference.path()).status, 0);
  const std::string output = readFile(reference.path() / "out.pl");
  for (const IdentityCase& c : identityCases()) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      std::cout << "skipped, as it needs root (to act as another user or to mount): " << c.name << "\n";
      continue;
    }
    TempDir work;
    ::chmod(work.path().c_str(), 0755);
    writeFile(work.path() / "spec.csp", kSource);
    ::chmod((work.path() / "spec.csp").c_str(), 0644);
    if (const std::string why = c.setUp(work.path()); !why.empty()) {
      std::cout << "skipped, as " << why << ": " << c.name << "\n";
      continue;
    }
    std::optional<KernelSetting> setting;
    if (c.kernelSetting != nullptr) {
      setting.emplace(c.kernelSetting, "1");
      if (!setting->set()) {
        std::cout << "skipped, as " << c.kernelSetting << " cannot be set here: " << c.name << "\n";
        continue;
      }
    }
    auto expected = filesUnder(work.path());
    for (const std::string& name : c.written) expected[name].text = output;

    const RunResult r = waitTarnik(startTarnik({"translate", "spec.csp", "--prologOut", c.target}, work.path(), c.inChild));

    if (c.written.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("output-file not written\n") + c.target + ": openFile: " + c.refusal + "\n");
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(sameFiles(filesUnder(work.path()), expected));
    // An append-only file could not be removed with its directory.
    for (const auto& entry : fs::recursive_directory_iterator(work.path())) {
      if (fs::is_regular_file(entry.symlink_status())) setFlag(entry.path(), 0);
    }
  }
}

// The append-only flag (chattr +a) on a directory, set for the life of the
// value and cleared afterwards, so that the directory can be removed.
class AppendOnlyDirectory {
 public:
  explicit AppendOnlyDirectory(const fs::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    int flags = 0;
    set_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags |= FS_APPEND_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
  }
  ~AppendOnlyDirectory() {
    int flags = 0;
    if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_APPEND_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  AppendOnlyDirectory(const AppendOnlyDirectory&) = delete;
  AppendOnlyDirectory& operator=(const AppendOnlyDirectory&) = delete;
  bool set() const { return set_; }

 private:
  int fd_;
  bool set_ = false;
};

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// In an append-only directory a file can be made but no name taken away,
// so no file can replace another there: a file there is written in place
// (the same file, keeping all it had, holding the output), a new name is
// made as the output itself, and nothing else is left in the directory.
TEST(OutputIdentity, AppendOnlyDirectoryGetsNoOtherFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a directory append-only";
  TempDir reference;
  writeFile(reference.path() / "spec.csp", kSource);
  ASSERT_EQ(runTarnik({"translate", "spec.csp", "--prologOut", "out.pl"}, reference.path()).status, 0);
  const std::string output = readFile(reference.path() / "out.pl");
  for (const char* name : {"out.pl", "new.pl"}) {
    const bool existing = std::string(name) == "out.pl";
    SCOPED_TRACE(existing ? "a file there" : "a new name");
    TempDir work;
    writeFile(work.path() / "spec.csp", kSource);
    const fs::path dir = work.path() / "log";
    fs::create_directory(dir);
    struct stat was{};
    if (existing) {
      oldFile(dir / name, 0640);
      ASSERT_EQ(::stat((dir / name).c_str(), &was), 0);
    }
    auto expected = filesUnder(dir);
    const AppendOnlyDirectory appendOnly(dir);
    if (!appendOnly.set()) GTEST_SKIP() << "no directory here can be made append-only";

    const RunResult r = runTarnik({"translate", "spec.csp", "--prologOut", std::string("log/") + name}, work.path());

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{name});
    EXPECT_TRUE(readFile(dir / name) == output) << "the file holds " << readFile(dir / name).size() << " bytes";
    if (existing) {
      expected[name].text = output;
      EXPECT_TRUE(sameFiles(filesUnder(dir), expected));
      struct stat is{};
      EXPECT_EQ(::stat((dir / name).c_str(), &is), 0);
      EXPECT_EQ(is.st_ino, was.st_ino) << "the file is not the one that was there";
    }
  }
}

// A signal that ends the run, whenever it comes, leaves a file in an
// append-only directory with its old text, empty or whole, and nothing
// else in the directory.
TEST(OutputIdentity, SignalInAnAppendOnlyDirectoryNeverCutsTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a directory append-only";
  std::string source;
  for (int k = 0; k < 300000; ++k) source += "x" + std::to_string(k) + " = " + std::to_string(k) + "\n";
  const std::vector<std::string> args = {"translate", "spec.csp", "--prologOut", "log/out.pl"};
  TempDir reference;
  writeFile(reference.path() / "spec.csp", source);
  fs::create_directory(reference.path() / "log");
  const auto started = std::chrono::steady_clock::now();
  const RunResult clean = runTarnik(args, reference.path());
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string whole = readFile(reference.path() / "log/out.pl");
  TempDir work;
  writeFile(work.path() / "spec.csp", source);
  const fs::path dir = work.path() / "log";
  fs::create_directory(dir);
  oldFile(dir / "out.pl", 0644);
  const AppendOnlyDirectory appendOnly(dir);
  if (!appendOnly.set()) GTEST_SKIP() << "no directory here can be made append-only";
  // Tenths of a run, and the moment the file is first seen to change.
  for (const int tenth : {1, 3, 5, 7, 9, 0}) {
    SCOPED_TRACE(tenth == 0 ? std::string("as the file changes") : std::to_string(tenth) + " tenths of a run");
    writeFile(dir / "out.pl", "old text\n");
    const Running run = startTarnik(args, work.path());
    if (tenth == 0) {
      struct stat st{};
      for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
           std::chrono::steady_clock::now() < until && !hasEnded(run) && ::stat((dir / "out.pl").c_str(), &st) == 0 &&
           st.st_size == 9;) {
        std::this_thread::yield();
      }
    } else {
      std::this_thread::sleep_for(took * tenth / 10);
    }
    ::kill(run.pid, SIGTERM);
    const RunResult r = waitTarnik(run);

    const std::string text = readFile(dir / "out.pl");
    if (r.status == 0) {
      EXPECT_TRUE(text == whole) << "a run that ended well left " << text.size() << " bytes";
    } else {
      EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
      EXPECT_TRUE(text == "old text\n" || text.empty() || text == whole) << "a cut file of " << text.size() << " bytes";
    }
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"out.pl"});
  }
}

// A device that fills while the complete text is copied into a file that
// keeps its identity leaves the file empty, never cut, under every name,
// and nothing hidden beside it.
TEST(OutputIdentity, DeviceFullDuringTheCopyLeavesTheFileEmpty) {
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "needs root and a mount namespace of its own, to mount a small device";
  }
  TempDir work;
  std::string source;
  for (int k = 0; k < 3000; ++k) source += "x" + std::to_string(k) + " = " + std::to_string(k) + "\n";
  writeFile(work.path() / "spec.csp", source);
  ASSERT_EQ(runTarnik({"translate", "spec.csp", "--prologOut", "sole.pl"}, work.path()).status, 0);
  // Room for the text once, in the hidden file, but not again in the target.
  const std::string size = "size=" + std::to_string(fs::file_size(work.path() / "sole.pl") * 3 / 2);
  const fs::path device = work.path() / "device";
  fs::create_directory(device);
  ASSERT_EQ(::mount("tmpfs", device.c_str(), "tmpfs", 0, size.c_str()), 0) << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{device};
  oldFile(device / "out.pl", 0644);
  fs::create_hard_link(device / "out.pl", device / "other.pl");
  auto expected = filesUnder(device);
  expected["out.pl"].text = "";
  expected["other.pl"].text = "";

  const RunResult r = runTarnik({"translate", "spec.csp", "--prologOut", "device/out.pl"}, work.path());

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "output-file not written\ndevice/out.pl: hPutStr: resource exhausted (No space left on device)\n");
  EXPECT_TRUE(sameFiles(filesUnder(device), expected));
}

// How many of the new files that appear in `dir` while `runs` runs write
// the fact file `target` in it another user, watching it, opens at once;
// -1 where the watcher saw fewer new files than runs.
int openedByAnotherUser(const fs::path& dir, const fs::path& target, int runs) {
  struct Counts {
    std::atomic<int> watching{0};
    std::atomic<int> seen{0};
    std::atomic<int> opened{0};
  };
  void* shared = ::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return -1;
  Counts* counts = new (shared) Counts;
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    leaveRoot();
    const int in = ::inotify_init1(IN_CLOEXEC);
    if (in < 0 || ::inotify_add_watch(in, target.parent_path().c_str(), IN_CREATE) < 0) ::_exit(125);
    counts->watching = 1;
    alignas(inotify_event) char events[1 << 16];
    for (;;) {
      const ssize_t n = ::read(in, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->len == 0 || e->name[0] != '.') continue;
        ++counts->seen;
        const int fd = ::open((target.parent_path() / e->name).c_str(), O_RDONLY);
        if (fd >= 0) {
          ++counts->opened;
          ::close(fd);
        }
      }
    }
  }
  for (int i = 0; i < 5000 && counts->watching == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < runs && counts->watching == 1; ++i) {
    const RunResult r =
        waitTarnik(startTarnik({"translate", "spec.csp", "--prologOut", target.string()}, dir, [] { ::umask(0); }));
    EXPECT_EQ(r.status, 0) << r.err;
  }
  for (int i = 0; i < 5000 && counts->seen < runs; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(watcher, SIGKILL);
  ::waitpid(watcher, nullptr, 0);
  const int opened = counts->seen < runs ? -1 : counts->opened.load();
  ::munmap(shared, sizeof(Counts));
  return opened;
}

// While root rewrites its fact file with a umask that takes nothing away,
// another user who watches the directory and opens each new file at once
// never gets one open: not where only root may read the file, nor where
// the directory's default ACL would let that user write a new file.
TEST(OutputIdentity, AnotherUserNeverOpensTheNewText) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to watch as another user";
  struct WatchCase {
    const char* name;
    const char* target;
    std::function<std::string(const fs::path&)> setUp;
  };
  const WatchCase cases[] = {
      {"a file only root may read", "out.pl",
       [](const fs::path& d) {
         oldFile(d / "out.pl", 0600);
         return std::string();
       }},
      {"a file others may not read, in a directory whose default ACL lets another user write", "shared/out.pl",
       [](const fs::path& d) {
         fs::create_directory(d / "shared");
         ::chmod((d / "shared").c_str(), 0755);
         oldFile(d / "shared" / "out.pl", 0640);
         return setAttribute(d / "shared", "system.posix_acl_default",
                             aclValue({{kUserObj, 7}, {kUser, 6, kNobody}, {kGroupObj, 5}, {kMask, 7}, {kOther, 5}}));
       }},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    ::chmod(work.path().c_str(), 0755);
    writeFile(work.path() / "spec.csp", kSource);
    if (const std::string why = c.setUp(work.path()); !why.empty()) {
      std::cout << "skipped, as " << why << ": " << c.name << "\n";
      continue;
    }
    const FileState was = stateOf(work.path() / c.target);

    EXPECT_EQ(openedByAnotherUser(work.path(), work.path() / c.target, 40), 0);
    EXPECT_EQ(stateOf(work.path() / c.target).mode, was.mode);
  }
}

// Replacing a file never opens it for writing: whoever watches it sees no
// write to it and no close after one, until it is gone.
TEST(OutputIdentity, TheReplacedFileIsNeverOpenedForWriting) {
  TempDir work;
  writeFile(work.path() / "spec.csp", kSource);
  writeFile(work.path() / "out.pl", "old text\n");
  const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_GE(::inotify_add_watch(in, (work.path() / "out.pl").c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF), 0);

  const RunResult r = runTarnik({"translate", "spec.csp", "--prologOut", "out.pl"}, work.path());

  ASSERT_EQ(r.status, 0) << r.err;
  alignas(inotify_event) char events[1 << 16];
  const ssize_t n = ::read(in, events, sizeof events);
  bool gone = false;
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    EXPECT_EQ(e->mask & (IN_MODIFY | IN_CLOSE_WRITE), 0u) << "event " << std::hex << e->mask;
    gone = gone || (e->mask & IN_DELETE_SELF) != 0;
  }
  EXPECT_TRUE(gone) << "the old file was not replaced";
  ::close(in);
}

// /dev/stdout and the names like it are the process's own descriptor,
// written as it stands: a file standard output appends to gets each run's
// output after the last, and one that runs share gets them one after the
// other, as from the shell's `>>` and `>` after a loop.
TEST(OutputIdentity, OwnDescriptorIsWrittenAsItStands) {
  TempDir work;
  writeFile(work.path() / "a.csp", "A = STOP\n");
  writeFile(work.path() / "b.csp", "channel b\nB = b -> STOP\n");
  std::string outputs;
  for (const char* src : {"a.csp", "b.csp"}) {
    ASSERT_EQ(runTarnik({"translate", src, "--prologOut", "out.pl"}, work.path()).status, 0);
    outputs += readFile(work.path() / "out.pl");
  }
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    for (const bool append : {true, false}) {
      SCOPED_TRACE(std::string(name) + (append ? " appending" : " shared"));
      writeFile(work.path() / "all.pl", "old text\n");
      const int fd = ::open((work.path() / "all.pl").c_str(), O_WRONLY | (append ? O_APPEND : O_TRUNC));
      ASSERT_GE(fd, 0);
      for (const char* src : {"a.csp", "b.csp"}) {
        const RunResult r =
            waitTarnik(startTarnik({"translate", src, "--prologOut", name}, work.path(), [fd] { ::dup2(fd, 1); }));
        EXPECT_EQ(r.status, 0) << r.err;
      }
      ::close(fd);
      EXPECT_EQ(readFile(work.path() / "all.pl"), (append ? "old text\n" : "") + outputs);
    }
  }
}

}  // namespace
}  // namespace tarnik::testing
