#pragma once

#include <QString>

namespace install {

// One setup, repair or removal at a time: each holds this lock while it
// changes the installation. It is a lock of the kernel's on a file beside
// the install record, so it goes with its program, however that ends.
class InstallLock {
public:
    InstallLock() = default;
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    // Takes the lock without waiting: "" when this program holds it now,
    // else the text of the box that says why it cannot.
    QString take();
    void release();
    bool held() const { return m_fd >= 0; }

    // The lock file.
    static QString file();
    // The text of the busy box when another program holds the lock now,
    // else "". It makes nothing: a lock file that is not there is free.
    static QString heldElsewhere();

private:
    int m_fd = -1;
};

} // namespace install
