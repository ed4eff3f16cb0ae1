#include "platform/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTranslations(const QString& folder) {
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    bool base = false;
    // qtbase holds the dialogs' texts; the others add their modules' own where they are installed.
    for (const char* name : {"qtbase", "qtmultimedia"}) {
        // Owned by the application, which keeps its translators for its whole life.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QStringLiteral("%1_ja").arg(QLatin1String(name)), from) &&
            QCoreApplication::installTranslator(translator)) {
            base = base || QLatin1String(name) == QLatin1String("qtbase");
        } else {
            delete translator;
        }
    }
    return base;
}
