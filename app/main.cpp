// Corvane's entry point: checks for a display, gives Qt a runtime folder, makes the Qt application,
// chooses the sound device and runs the application object. The first argument, when given, names the data
// source to open at start: a card image, a card's block device or mount point, or a folder of recordings.
#include "app/pexorin_mfc_app.h"
#include "platform/core/ctime.h"
#include "platform/core/runtime_folder.h"
#include "platform/sound/qt/qt_sound_sink.h"
#include "platform/ui/qt_translations.h"
#include "resources/corvane_resources.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStringList>
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    // The system's zone, read once: without TZ every local-time conversion would look at the zone
    // file again, and indexing a recording converts the time of every frame.
    PinLocalTimeZoneFile("/etc/localtime");
    if (!CPexorin_MFCApp::HasDisplay()) {
        std::fputs(CPexorin_MFCApp::NoDisplayMessage(), stderr);
        return 1;
    }
    // Without a session's runtime folder Qt would warn on every start; where no private one can be
    // made, Qt's own warning says why.
    EnsureRuntimeFolder();
    QApplication application(argc, argv);
    // The web engine reports its graphics set-up at every start; a user has no use for it on the
    // terminal. Its warnings still show.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QApplication::setApplicationName("Corvane");
    InitCorvaneResources();
    InstallQtTranslations();
    // Sound plays on the default output device; without one, recordings play without sound.
    UseQtSoundSink();
    // Qt has taken its own options out of the arguments by now.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1 && !arguments.at(1).isEmpty()) {
        std::error_code error;
        const std::filesystem::path source = std::filesystem::absolute(arguments.at(1).toStdString(), error);
        theApp.m_strStartSource = CString::FromUtf8(error ? arguments.at(1).toStdString() : source.string());
    }
    theApp.InitInstance();
    return theApp.ExitInstance();
}
