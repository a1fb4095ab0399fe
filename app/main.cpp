#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    QApplication::setApplicationName("Pairlume");
    QMainWindow Window;
    Window.setWindowTitle("Pairlume");
    Window.resize(577, 345);
    Window.show();
    return App.exec();
}
