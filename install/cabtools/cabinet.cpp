// libgcab first: its GLib headers use "signals", which Qt defines as a macro.
#include <libgcab.h>

#include "install/cabtools/cabinet.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <dirent.h>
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

bool executable(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IXUSR);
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
        QFileInfo fi(path);
        if (!fi.isFile())
            throw std::runtime_error(("missing file: " + path).toStdString());
        Ref<GFile> source{g_file_new_for_path(QFile::encodeName(path).constData())};
        Ref<GCabFile> entry{gcab_file_new_with_file(fi.fileName().toUtf8().constData(), source.p)};
        if (!gcab_folder_add_file(folder, entry.p, FALSE, nullptr, &error))
            raise(error, QStringLiteral("cannot add %1").arg(path));
        // Set after adding: adding reads the file's facts and resets them.
        guint32 attributes = GCAB_FILE_ATTRIBUTE_ARCH;
        if (executable(path))
            attributes |= GCAB_FILE_ATTRIBUTE_EXEC;
        gcab_file_set_attributes(entry.p, attributes);
    }

    QString part = cabinetPath + QStringLiteral(".part");
    Ref<GFile> out{g_file_new_for_path(QFile::encodeName(part).constData())};
    GFileOutputStream* stream =
        g_file_replace(out.p, nullptr, FALSE, G_FILE_CREATE_REPLACE_DESTINATION, nullptr, &error);
    if (!stream)
        raise(error, QStringLiteral("cannot write %1").arg(cabinetPath));
    Ref<GFileOutputStream> streamRef{stream};
    bool ok = gcab_cabinet_write_simple(cabinet.p, G_OUTPUT_STREAM(stream), nullptr, nullptr,
                                        nullptr, &error);
    if (!g_output_stream_close(G_OUTPUT_STREAM(stream), nullptr, ok ? &error : nullptr))
        ok = false;
    if (!ok) {
        QFile::remove(part);
        raise(error, QStringLiteral("cannot write %1").arg(cabinetPath));
    }
    QFile::remove(cabinetPath);
    if (!QFile::rename(part, cabinetPath)) {
        QFile::remove(part);
        throw std::runtime_error(("cannot write " + cabinetPath).toStdString());
    }
}

QStringList extractCabinet(const QString& cabinetPath, const QString& pattern,
                           const QString& folder, QStringList* failed) {
    GError* error = nullptr;
    Ref<GFile> in{g_file_new_for_path(QFile::encodeName(cabinetPath).constData())};
    GFileInputStream* stream = g_file_read(in.p, nullptr, &error);
    if (!stream)
        raise(error, QStringLiteral("cannot read %1").arg(cabinetPath));
    Ref<GFileInputStream> streamRef{stream};
    Ref<GCabCabinet> cabinet{gcab_cabinet_new()};
    if (!gcab_cabinet_load(cabinet.p, G_INPUT_STREAM(stream), nullptr, &error))
        raise(error, QStringLiteral("cannot read %1").arg(cabinetPath));

    // The members asked for, in the cabinet's order. Each is written under a
    // number of its own into a private folder inside the destination, and
    // takes its name there only once it came out whole.
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(
                                       pattern.isEmpty() ? QStringLiteral("*") : pattern),
                                   QRegularExpression::CaseInsensitiveOption);
    std::vector<Member> members;
    GPtrArray* folders = gcab_cabinet_get_folders(cabinet.p);
    for (guint i = 0; i < folders->len; ++i) {
        GSList* list = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
        for (GSList* l = list; l; l = l->next) {
            GCabFile* file = GCAB_FILE(l->data);
            const QString name = bareName(QString::fromUtf8(gcab_file_get_name(file)));
            if (!name.isEmpty() && match.match(name).hasMatch())
                members.push_back(
                    {file, name, QByteArray::number(qulonglong(members.size())),
                     goffset(gcab_file_get_size(file)),
                     (gcab_file_get_attributes(file) & GCAB_FILE_ATTRIBUTE_EXEC) != 0});
        }
        g_slist_free(list);
    }
    const QByteArray destination = QFile::encodeName(folder);
    QByteArray scratch = destination + "/.expand-XXXXXX";
    if (!::mkdtemp(scratch.data()))
        throw std::runtime_error("cannot write in " + folder.toStdString());
    Ref<GFile> target{g_file_new_for_path(scratch.constData())};
    QString stopped;
    if (!gcab_cabinet_extract_simple(cabinet.p, target.p, chooseFile, &members, nullptr, &error)) {
        stopped = QString::fromUtf8(error ? error->message : "cannot extract");
        if (error)
            g_error_free(error);
    }

    QStringList written;
    for (const Member& m : members) {
        const QByteArray from = scratch + '/' + m.temporary;
        struct stat st;
        bool whole =
            ::lstat(from.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == m.size;
        // The executable mark comes back as permission bits.
        if (whole && m.executable)
            ::chmod(from.constData(), (st.st_mode | ((st.st_mode & 0444) >> 2)) & 07777);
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
    return written;
}

} // namespace cabtools
