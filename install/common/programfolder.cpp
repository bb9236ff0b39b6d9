/*
 * Derives the top files, the sub-folders and each sub-folder's names from the one generated list
 * of program-folder paths. It then builds the restore cabinet's copy plan from them, together with
 * the fixed program, component and runtime library names.
 */
#include "install/common/programfolder.h"

namespace install {

const QStringList& ProgramFolderFiles() {
    static const QStringList files{
#include "programfolder.inc"
    };
    return files;
}

QStringList ProgramFolderTopFiles() {
    QStringList top;
    for (const QString& f : ProgramFolderFiles())
        if (!f.contains(QLatin1Char('/')))
            top << f;
    return top;
}

QStringList ProgramFolderSubfolders() {
    QStringList folders;
    for (const QString& f : ProgramFolderFiles()) {
        // Dropping the last part gives the folder: "guide/guide.htm" yields "guide", while a top
        // file such as "graph07.ico" yields "" and is skipped. Each folder is listed once, in
        // first-seen order.
        const QString folder = f.section(QLatin1Char('/'), 0, -2);
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QStringList ProgramFolderFilesIn(const QString& subfolder) {
    QStringList names;
    for (const QString& f : ProgramFolderFiles())
        if (f.section(QLatin1Char('/'), 0, -2) == subfolder)
            names << f.section(QLatin1Char('/'), -1);
    return names;
}

QStringList ComponentFiles() {
    return {QStringLiteral("msowc.dll"), QStringLiteral("comdlg32.ocx"),
            QStringLiteral("mscomctl.ocx"), QStringLiteral("mscomct2.ocx")};
}

QList<RestoredFile> RestoredFiles() {
    QList<RestoredFile> files;
    for (const QString& f : ProgramFolderTopFiles())
        files.append({f, 'I', QString(), f});
    // The program follows the top files. Its blank-free cabinet name maps to the installed name
    // with the blank.
    files.append({QLatin1String(kCabinetProgramFile), 'I', QString(), QLatin1String(kProgramFile)});
    for (const QString& c : ComponentFiles())
        files.append({c, 'S', QString(), c});
    files.append({QLatin1String(kRuntimeLibrary), 'S', QString(), QLatin1String(kRuntimeLibrary)});
    for (const QString& folder : ProgramFolderSubfolders())
        for (const QString& f : ProgramFolderFilesIn(folder))
            files.append({f, 'G', folder, f});
    return files;
}

} // namespace install
