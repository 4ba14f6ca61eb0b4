#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Tarvix KV-4870 setting V1.0"));
    w.show();
    return app.exec();
}
