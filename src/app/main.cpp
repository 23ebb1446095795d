#include <QApplication>

#include "app/Application.h"

int main(int argc, char* argv[]) {
    QApplication qt(argc, argv);
    kvor::app::Application application;
    return application.Run();
}
