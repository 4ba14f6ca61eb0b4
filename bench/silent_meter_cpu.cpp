// CPU cost of a read transaction waiting on a meter that never answers: the
// real port (a pseudo-terminal nobody answers on), clock and event pump.
#include "modbus/modbus_link.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

// User plus system time since the process started; only the difference between two calls says what
// the work between them cost.
static double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The program keeps the master end open but never reads or writes it, so requests sent to the
    // slave end get no reply.
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // Points port 3 at the pseudo-terminal's slave device; it has to be set before the port is
    // opened below.
    qputenv("KV4870_COM3", name);
    kv::QtSerialPort port;
    port.setCommPort(3);
    port.setSettings("19200,n,8,1");
    if (!port.setPortOpen(true)) {
        std::fprintf(stderr, "%s\n", qPrintable(port.openError()));
        return 1;
    }
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    bool onLine = true;
    QString last;
    // The link shares onLine with this function: the second callback clears it, and the first
    // keeps only the latest message, which is printed with the result.
    kv::ModbusLink link(port, clock, pump, onLine,
                        {[&](const QString& s) { last = s; }, [&] { onLine = false; }});
    const std::uint16_t address = 15;
    QElapsedTimer wall;
    wall.start();
    // Taken after the port is open and the link built, so set-up cost stays out of the figure.
    const double cpu0 = cpuSeconds();
    link.Modbus_Read(address, 3, 0x1000, 100);
    const double cpu = cpuSeconds() - cpu0;
    // Wall time includes the waiting, CPU time does not, so their ratio is the load of the wait
    // itself: 0.05 s of CPU over 5 s is 1 % of a core.
    const double secs = double(wall.elapsed()) / 1000.0;
    std::printf("silent meter: one read, 5 attempts, %.2f s wall, %.3f s CPU = %.2f %% of one "
                "core (%s)\n",
                secs, cpu, 100.0 * cpu / secs, qPrintable(last));
    ::close(master);
    ::close(slave);
    return 0;
}
