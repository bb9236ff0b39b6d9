// libgcab first: its GLib headers use "signals", which Qt defines as a macro.
#include <libgcab.h>

#include "install/cabtools/cabinet.h"

#include "platform/system/fileops.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cabtools {

namespace {

template <class T> struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p)
            g_object_unref(p);
    }
};

[[noreturn]] void raise(GError* error, const QString& what) {
    QString message = what;
    if (error) {
        message += QStringLiteral(": ") + QString::fromUtf8(error->message);
        g_error_free(error);
    }
    throw std::runtime_error(message.toStdString());
}

// What a cabinet can hold (a member's size is a 31-bit number) and the
// largest cabinet read.
constexpr qint64 kLargestMember = 0x7fff8000;
constexpr qint64 kLargestCabinet = qint64(1) << 30;

// A file to pack, read whole through one descriptor; `st` receives its facts.
QByteArray readMember(const QString& path, platform::FileFacts* st) {
    QFile in;
    const int fd = platform::fileops::openToRead(path, st);
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error(("cannot read " + path).toStdString());
    }
    if (st->size > kLargestMember)
        throw std::runtime_error((path + " is too large for a cabinet").toStdString());
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw std::runtime_error(("cannot read " + path).toStdString());
    return data;
}

// Writes a file whole under its name: first into a fresh temporary of our
// own beside it (made here, so nothing that lies there is ever opened), then
// renamed onto the name. A kill leaves at most that temporary, named
// ".NAME-XXXXXX".
void writeWhole(const QString& path, const QByteArray& data) {
    const QFileInfo target(path);
    QByteArray temporary =
        QFile::encodeName(target.path() + QStringLiteral("/.") + target.fileName()) + "-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(QStringLiteral("cannot write %1: %2")
                                     .arg(path, QString::fromLocal8Bit(strerror(errno)))
                                     .toStdString());
    int error = 0;
    for (qsizetype done = 0; done < data.size() && !error;) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n > 0)
            done += n;
        else if (errno != EINTR)
            error = errno;
    }
    if (!error && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0))
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.constData());
        throw std::runtime_error(QStringLiteral("cannot write %1: %2")
                                     .arg(path, QString::fromLocal8Bit(strerror(error)))
                                     .toStdString());
    }
}

// The last part of a stored name, whichever separator it used.
QString bareName(const QString& stored) {
    QString name = stored;
    int cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    name = name.mid(cut + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

// A member to extract: where it is written until it is checked, and what
// the cabinet says of it.
struct Member {
    GCabFile* file;
    QString name;
    QByteArray temporary;
    goffset size;
    bool executable;
};

gboolean chooseFile(GCabFile* file, gpointer data) {
    for (const Member& m : *static_cast<std::vector<Member>*>(data))
        if (m.file == file) {
            gcab_file_set_extract_name(file, m.temporary.constData());
            return TRUE;
        }
    return FALSE;
}

// Removes a folder of ours with the files in it (no sub-folders).
void removeScratch(const QByteArray& folder) {
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") && qstrcmp(e->d_name, ".."))
                ::unlink((folder + '/' + e->d_name).constData());
        ::closedir(d);
    }
    ::rmdir(folder.constData());
}

} // namespace

void makeCabinet(const QString& cabinetPath, const QStringList& files, bool compress) {
    GError* error = nullptr;
    Ref<GCabCabinet> cabinet{gcab_cabinet_new()};
    GCabFolder* folder = gcab_folder_new(compress ? GCAB_COMPRESSION_MSZIP : GCAB_COMPRESSION_NONE);
    if (!gcab_cabinet_add_folder(cabinet.p, folder, &error)) {
        g_object_unref(folder);
        raise(error, QStringLiteral("cannot start the cabinet"));
    }
    g_object_unref(folder); // the cabinet holds it now
    for (const QString& path : files) {
        // Read through one descriptor opened on a regular file, so that
        // nothing else (a named pipe, a link) is packed or waited for.
        platform::FileFacts st;
        const QByteArray data = readMember(path, &st);
        GBytes* bytes = g_bytes_new(data.constData(), gsize(data.size()));
        Ref<GCabFile> entry{
            gcab_file_new_with_bytes(QFileInfo(path).fileName().toUtf8().constData(), bytes)};
        g_bytes_unref(bytes);
        if (GDateTime* date = g_date_time_new_from_unix_utc(st.modified)) {
            gcab_file_set_date_time(entry.p, date);
            g_date_time_unref(date);
        }
        if (!gcab_folder_add_file(folder, entry.p, FALSE, nullptr, &error))
            raise(error, QStringLiteral("cannot add %1").arg(path));
        guint32 attributes = GCAB_FILE_ATTRIBUTE_ARCH;
        if (st.mode & S_IXUSR)
            attributes |= GCAB_FILE_ATTRIBUTE_EXEC;
        gcab_file_set_attributes(entry.p, attributes);
    }

    Ref<GOutputStream> memory{g_memory_output_stream_new_resizable()};
    if (!gcab_cabinet_write_simple(cabinet.p, memory.p, nullptr, nullptr, nullptr, &error) ||
        !g_output_stream_close(memory.p, nullptr, &error))
        raise(error, QStringLiteral("cannot write %1").arg(cabinetPath));
    GMemoryOutputStream* written = G_MEMORY_OUTPUT_STREAM(memory.p);
    writeWhole(cabinetPath, QByteArray::fromRawData(
                                static_cast<const char*>(g_memory_output_stream_get_data(written)),
                                qsizetype(g_memory_output_stream_get_data_size(written))));
}

QStringList extractCabinet(const QString& cabinetPath, const QString& pattern,
                           const QString& folder, QStringList* failed) {
    GError* error = nullptr;
    // The cabinet is read whole through one descriptor opened on a regular
    // file: a named pipe or a link in its place is refused, not waited for.
    const QByteArray data = platform::fileops::readWholeFile(cabinetPath, kLargestCabinet);
    Ref<GInputStream> stream{
        g_memory_input_stream_new_from_data(data.constData(), gssize(data.size()), nullptr)};
    Ref<GCabCabinet> cabinet{gcab_cabinet_new()};
    if (!gcab_cabinet_load(cabinet.p, stream.p, nullptr, &error))
        raise(error, QStringLiteral("cannot read %1").arg(cabinetPath));

    // The members asked for, in the cabinet's order. Each is written under a
    // number of its own into a private folder inside the destination, and
    // takes its name there only once it came out whole.
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(
                                       pattern.isEmpty() ? QStringLiteral("*") : pattern),
                                   QRegularExpression::CaseInsensitiveOption);
    std::vector<Member> members;
    QStringList refused;
    QMap<QString, int> named; // how often each bare name is stored
    GPtrArray* folders = gcab_cabinet_get_folders(cabinet.p);
    for (guint i = 0; i < folders->len; ++i) {
        GSList* list = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
        for (GSList* l = list; l; l = l->next) {
            GCabFile* file = GCAB_FILE(l->data);
            const QString stored = QString::fromUtf8(gcab_file_get_name(file));
            const QString name = bareName(stored);
            if (name.isEmpty()) {
                if (match.match(stored).hasMatch())
                    refused << QStringLiteral("\"%1\": it has no file name of its own").arg(stored);
                continue;
            }
            if (!match.match(name).hasMatch())
                continue;
            ++named[name];
            members.push_back({file, name, QByteArray::number(qulonglong(members.size())),
                               goffset(gcab_file_get_size(file)),
                               (gcab_file_get_attributes(file) & GCAB_FILE_ATTRIBUTE_EXEC) != 0});
        }
        g_slist_free(list);
    }
    // A name stored more than once has no one file to stand for: none of
    // its members is written.
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        if (it.value() > 1)
            refused << QStringLiteral("%1: it is stored %2 times").arg(it.key()).arg(it.value());
    std::erase_if(members, [&](const Member& m) { return named.value(m.name) > 1; });
    const QByteArray destination = QFile::encodeName(folder);
    QByteArray scratch = destination + "/.expand-XXXXXX";
    if (!::mkdtemp(scratch.data())) {
        const int made = errno;
        throw WriteError(QStringLiteral("cannot write in %1: %2")
                             .arg(folder, QString::fromLocal8Bit(strerror(made)))
                             .toStdString(),
                         made == ENOSPC || made == EDQUOT);
    }
    Ref<GFile> target{g_file_new_for_path(scratch.constData())};
    QString stopped;
    int writeFailure = 0; // 1: no room left, 2: another failure to write
    if (!gcab_cabinet_extract_simple(cabinet.p, target.p, chooseFile, &members, nullptr, &error)) {
        stopped = QString::fromUtf8(error ? error->message : "cannot extract");
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE))
            writeFailure = 1;
        else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED) ||
                 g_error_matches(error, G_IO_ERROR, G_IO_ERROR_READ_ONLY))
            writeFailure = 2;
        if (error)
            g_error_free(error);
    }
    // Nothing of a write that could not be made is left.
    if (writeFailure) {
        removeScratch(scratch);
        throw WriteError(
            QStringLiteral("cannot write in %1: %2").arg(folder, stopped).toStdString(),
            writeFailure == 1);
    }

    QStringList written;
    for (const Member& m : members) {
        const QByteArray from = scratch + '/' + m.temporary;
        const platform::FileFacts st = platform::fileFactsAt(AT_FDCWD, from.constData());
        bool whole = st.regular() && st.size == m.size;
        // The executable mark comes back as permission bits.
        if (whole && m.executable)
            ::chmod(from.constData(), (st.mode | ((st.mode & 0444) >> 2)) & 07777);
        if (whole && ::rename(from.constData(),
                              (destination + '/' + QFile::encodeName(m.name)).constData()) == 0) {
            written << m.name;
            continue;
        }
        ::unlink(from.constData());
        if (failed)
            *failed << QStringLiteral("%1: %2").arg(
                m.name, !stopped.isEmpty() ? stopped
                        : whole            ? QStringLiteral("cannot be written")
                                           : QStringLiteral("did not come out whole"));
    }
    removeScratch(scratch);
    if (failed)
        *failed << refused;
    return written;
}

} // namespace cabtools
