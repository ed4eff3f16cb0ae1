#include "platform/ui/documents_folder.h"

#include "platform/core/paths.h"

#include <QStandardPaths>

std::string DocumentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

CString DefaultSaveFolder() {
    const std::string documents = DocumentsFolder();
    if (documents.empty()) {
        return CString();
    }
    return CString::FromUtf8(JoinPath(JoinPath(documents, "Quenlor"), "Corvane") + "/");
}
