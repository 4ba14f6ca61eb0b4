// Faults on the line that the tool rides out: retried, values keep coming.
#include "fault_matrix.h"

class TestFaultMatrix : public QObject {
    Q_OBJECT
  private slots:
    void recovers_data() {
        kvtest::faults::addColumns();
        kvtest::faults::addRows(kvtest::faults::Ending::Recovers);
    }
    void recovers() { kvtest::faults::runRow(); }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_fault_matrix.moc"
