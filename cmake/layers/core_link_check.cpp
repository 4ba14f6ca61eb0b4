// Linked with every object of kv4870_core and with Qt Core and SerialPort
// only: a core file that uses anything of Qt Gui or Widgets leaves an
// undefined reference, and the build stops here.
int main() {
    return 0;
}
