#include "platform/db/openers.h"

#include <cstdlib>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sqlite {

namespace {

// A folder read entry by entry, closed on every way out.
class Folder {
public:
    Folder(int at, const char* name) {
        const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && !(m_dir = ::fdopendir(fd)))
            ::close(fd);
    }
    ~Folder() {
        if (m_dir)
            ::closedir(m_dir);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool ok() const { return m_dir != nullptr; }
    int fd() const { return ::dirfd(m_dir); }
    const char* next() {
        const dirent* entry = ::readdir(m_dir);
        return entry ? entry->d_name : nullptr;
    }

private:
    DIR* m_dir = nullptr;
};

// A process id: digits alone.
bool isProcess(const char* name) {
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

} // namespace

bool openInAnotherProcess(dev_t device, ino_t inode) {
    Folder processes(AT_FDCWD, "/proc");
    if (!processes.ok())
        return false;
    const pid_t self = ::getpid();
    const uid_t user = ::geteuid();
    while (const char* pid = processes.next()) {
        if (!isProcess(pid) || std::atol(pid) == long(self))
            continue;
        struct stat process {};
        if (::fstatat(processes.fd(), pid, &process, 0) != 0 ||
            (user != 0 && process.st_uid != user))
            continue;
        Folder descriptors(processes.fd(), (std::string(pid) + "/fd").c_str());
        if (!descriptors.ok())
            continue; // gone, or not ours to look into
        while (const char* fd = descriptors.next()) {
            // Each entry leads to the open file itself, whatever its name
            // is now.
            struct stat open {};
            if (fd[0] != '.' && ::fstatat(descriptors.fd(), fd, &open, 0) == 0 &&
                open.st_dev == device && open.st_ino == inode)
                return true;
        }
    }
    return false;
}

} // namespace platform::sqlite
