// Faults on the line that persist: five attempts, then off line; back on
// line once the fault is gone.
#include "fault_matrix.h"

class TestFaultMatrixOffLine : public QObject {
    Q_OBJECT
  private slots:
    void endsOffLine_data() {
        kvtest::faults::addColumns();
        kvtest::faults::addRows(kvtest::faults::Ending::OffLine);
    }
    void endsOffLine() { kvtest::faults::runRow(); }
};

QTEST_MAIN(TestFaultMatrixOffLine)
#include "tst_fault_matrix_offline.moc"
