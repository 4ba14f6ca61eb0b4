// Where "LP Data" goes: beside the program when that folder takes files, the
// user's data folder otherwise (an installed program under /usr/bin).
#include "loadprofile/lp_csv.h"
#include "loadprofile/lp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <unistd.h>

using namespace kv;

Q_DECLARE_METATYPE(kv::LpHomePlace)

namespace {

// Root writes into any folder whatever its mode; the checks on a real
// read-only folder run as "nobody" while it is held.
class AsUnprivileged {
  public:
    AsUnprivileged() : dropped_(::geteuid() == 0 && ::seteuid(kNobody) == 0) {}
    ~AsUnprivileged() {
        // The tests after this one need root back; going on without it would
        // fail them for a reason of their own.
        if (dropped_ && ::seteuid(0) != 0) std::abort();
    }
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;
    bool ok() const { return ::geteuid() != 0; }

  private:
    static constexpr uid_t kNobody = 65534;
    bool dropped_;
};

QFileDevice::Permissions readOnlyFolder() {
    return QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
           QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
}

QFileDevice::Permissions openFolder() {
    return readOnlyFolder() | QFileDevice::WriteOwner | QFileDevice::WriteGroup |
           QFileDevice::WriteOther;
}

} // namespace

class TstLpHome : public QObject {
    Q_OBJECT
  private slots:
    void choice_data() {
        QTest::addColumn<bool>("userDataKnown");
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("lpExists");
        QTest::addColumn<bool>("lpWritable");
        QTest::addColumn<bool>("programWritable");
        QTest::addColumn<LpHomePlace>("place");
        const auto beside = LpHomePlace::BesideProgram;
        const auto user = LpHomePlace::UserData;
        QTest::newRow("portable: program folder writable, no LP Data yet")
            << true << false << false << false << true << beside;
        QTest::newRow("portable: LP Data there and writable")
            << true << false << true << true << false << beside;
        QTest::newRow("installed: program folder read-only")
            << true << false << false << false << false << user;
        QTest::newRow("LP Data there but read-only, folder writable")
            << true << false << true << false << true << user;
        QTest::newRow("packaged program folder, even when root may write there")
            << true << true << false << false << true << user;
        QTest::newRow("packaged program folder with a writable LP Data")
            << true << true << true << true << true << user;
        QTest::newRow("no user data folder: the designed place is all there is")
            << false << false << false << false << false << beside;
    }
    void choice() {
        QFETCH(bool, userDataKnown);
        QFETCH(bool, system);
        QFETCH(bool, lpExists);
        QFETCH(bool, lpWritable);
        QFETCH(bool, programWritable);
        QFETCH(LpHomePlace, place);
        QCOMPARE(chooseLpHome({userDataKnown, system, lpExists, lpWritable, programWritable}),
                 place);
    }

    // Real folders on disk: a read-only program folder sends the files to the
    // user's folder, a writable one keeps them beside the program, and the
    // packages' program folder always sends them away.
    void realFolders_data() {
        QTest::addColumn<bool>("programWritable");
        QTest::addColumn<bool>("lpFolderMade");
        QTest::addColumn<bool>("lpWritable");
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<LpHomePlace>("place");
        const auto beside = LpHomePlace::BesideProgram;
        const auto user = LpHomePlace::UserData;
        QTest::newRow("writable program folder") << true << false << false << false << beside;
        QTest::newRow("read-only program folder") << false << false << false << false << user;
        QTest::newRow("read-only program folder, writable LP Data in it")
            << false << true << true << false << beside;
        QTest::newRow("writable program folder, read-only LP Data")
            << true << true << false << false << user;
        QTest::newRow("writable folder the packages install into")
            << true << false << false << true << user;
    }
    void realFolders() {
        QFETCH(bool, programWritable);
        QFETCH(bool, lpFolderMade);
        QFETCH(bool, lpWritable);
        QFETCH(bool, packaged);
        QFETCH(LpHomePlace, place);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // "nobody" must reach the folders below.
        QVERIFY(QFile::setPermissions(root.path(), openFolder()));
        const QString program = root.filePath(QStringLiteral("bin"));
        const QString user = root.filePath(QStringLiteral("home/.local/share/kv4870-setting"));
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(user));
        if (lpFolderMade) {
            QVERIFY(QDir().mkpath(lpFolderPath(program)));
            QVERIFY(QFile::setPermissions(lpFolderPath(program),
                                          lpWritable ? openFolder() : readOnlyFolder()));
        }
        QVERIFY(QFile::setPermissions(program, programWritable ? openFolder() : readOnlyFolder()));

        LpHome home;
        {
            AsUnprivileged guard;
            QVERIFY(guard.ok());
            home = findLpHome(program, user, packaged ? program : root.filePath("usr/bin"));
        }
        QVERIFY(QFile::setPermissions(program, openFolder())); // so the folder can be removed
        if (lpFolderMade) QVERIFY(QFile::setPermissions(lpFolderPath(program), openFolder()));
        QCOMPARE(home.place, place);
        QCOMPARE(home.folder, place == LpHomePlace::BesideProgram ? program : user);
        // The probe leaves nothing behind.
        QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 lpFolderMade ? QStringList{QLatin1String(kLpFolderName)} : QStringList{});
    }
};

QTEST_GUILESS_MAIN(TstLpHome)
#include "tst_lp_home.moc"
