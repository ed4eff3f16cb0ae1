// Qt's own texts (the buttons and captions of its file, print and colour dialogs, the standard
// buttons of message boxes) in Japanese, like every text of the program's own.
#pragma once

#include <QString>

// Installs Qt's Japanese translations on the running application from folder (empty: the folder
// Qt was built with). True when Qt's base texts were found and installed; without them Qt keeps
// its English texts.
bool InstallQtTranslations(const QString& folder = QString());
