/*
 * Reads a numbered page unchanged from the Qt resources built into the program.
 */
#include "platform/web/page_resource.h"

#include <QFile>
#include <QString>

QByteArray LoadTextResource(int id) {
    QFile file(QStringLiteral(":/corvane/text/%1.html").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}
