// Corvane's entry point: checks for a display, makes the Qt application and runs the application
// object.
#include "app/pexorin_mfc_app.h"
#include "resources/corvane_resources.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (!CPexorin_MFCApp::HasDisplay()) {
        std::fputs(CPexorin_MFCApp::NoDisplayMessage(), stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Corvane");
    InitCorvaneResources();
    theApp.InitInstance();
    return theApp.ExitInstance();
}
