// The start-up that Zentrova's is compared with: a bare Qt Widgets program showing one label in a main
// window, built with the same Qt and flags. What Zentrova takes beyond it is the program's own share.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <clocale>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.setCentralWidget(new QLabel(QStringLiteral("A bare Qt Widgets window, for comparison."), &window));
    window.show();
    return QApplication::exec();
}
