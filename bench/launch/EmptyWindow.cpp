// The launch baseline: an empty Qt Widgets window the size of the main window.
#include "MarrowbyFeatures/Support/LaunchProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    marrowby::launchProbe::installIfAsked(app);
    QWidget window;
    window.resize(1280, 820);
    window.show();
    return QApplication::exec();
}
