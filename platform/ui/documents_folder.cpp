#include "platform/ui/documents_folder.h"

#include "platform/core/paths.h"

#include <QDir>
#include <QStandardPaths>

std::string DocumentsFolder() {
    // The desktop names ~/Documents even on an account that has none; the home folder stands in
    // for it there, so that the program's folder can always be made.
    const std::string documents =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    if (!documents.empty() && IsDirectory(documents)) {
        return documents;
    }
    return QDir::homePath().toStdString();
}

CString DefaultSaveFolder() {
    const std::string documents = DocumentsFolder();
    if (documents.empty()) {
        return CString();
    }
    return CString::FromUtf8(JoinPath(JoinPath(documents, "Quenlor"), "Corvane") + "/");
}
