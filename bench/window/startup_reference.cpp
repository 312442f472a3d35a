// The reference of bench_startup: a bare Qt Widgets program that shows one window of the login
// window's size with the title it is given, and waits.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    window.resize(475, 264);
    window.show();
    return QApplication::exec();
}
