// CSV names and lines from arbitrary serial and box texts (UTF-8 or a
// single-byte code page): the file name stays a plain name inside "LP Data".
#include "fuzz_support.h"
#include "loadprofile/lp_csv.h"

#include <QDir>
#include <fuzzer/FuzzedDataProvider.h>

// Drives the CSV helpers in the order an export needs them: file name, path, column names, record
// line, whole file. The input is consumed in sequence, so moving a draw changes what a saved input
// means.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool utf8 = in.ConsumeBool();
    const int group = in.ConsumeIntegralInRange(-1, 2);
    // Any day QDate can hold, the invalid one included.
    const QDate today = QDate::fromJulianDay(in.ConsumeIntegral<qint64>() % 5000000000LL);
    const int dc = in.ConsumeIntegralInRange(0, 16);
    auto text = [&] {
        // At most 64 bytes, and once the input runs out every further text is empty, so empty
        // fields get tested too.
        const std::string s = in.ConsumeRandomLengthString(64);
        return kvfuzz::textFrom(QByteArrayView(s.data(), qsizetype(s.size())), utf8);
    };
    const QString serial = text();

    const QString name = kv::lpFileName(serial, today, group);
    KV_FUZZ_CHECK(!name.isEmpty());
    KV_FUZZ_CHECK(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)));
    KV_FUZZ_CHECK(!name.contains(QStringLiteral("..")));
    KV_FUZZ_CHECK(name.endsWith(QStringLiteral(".csv")));
    const QString dir = QStringLiteral("/opt/kv4870");
    const QString folder = kv::lpFolderPath(dir);
    // cleanPath resolves dot segments and doubled slashes, so equality below shows that the name
    // adds exactly one level under the folder.
    const QString path = QDir::cleanPath(kv::lpFilePath(dir, name));
    KV_FUZZ_CHECK(path == folder + u'/' + name);
    const QString part = kv::lpSerialPart(serial);
    KV_FUZZ_CHECK(part.size() <= 8);

    QStringList codes;
    for (int i = 0; i < dc; ++i)
        codes << text();
    const QStringList names = kv::lpColumnNames(codes, dc);
    KV_FUZZ_CHECK(names.size() == dc);
    for (const QString& n : names) {
        // An empty name is accepted, as a code text may match no channel; otherwise it must equal
        // one of the names for codes 1 to 14.
        bool known = n.isEmpty();
        for (int code = 1; code <= 14 && !known; ++code)
            known = n == kv::lpChannelName(code);
        KV_FUZZ_CHECK(known);
    }

    // The code texts double as the record's values here.
    kv::LpRecord record{text(), text(), codes};
    const QString line = kv::lpRecordLine(record);
    KV_FUZZ_CHECK(line.startsWith(record.date + u',' + record.time + u','));
    const QStringList lines{kv::lpHeaderColumnLine(names), line};
    const QByteArray file = kv::lpFileBytes(lines);
    // With dc 0 the header must still end its second field with a comma.
    KV_FUZZ_CHECK(file.endsWith("\r\n") && file.startsWith("Date,Time,"));
    return 0;
}
