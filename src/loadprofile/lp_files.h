#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// The file operations of the download, so that a test can make them fail.
class LpFiles {
  public:
    virtual ~LpFiles() = default;
    virtual bool folderExists(const QString& path) = 0;
    virtual bool fileExists(const QString& path) = 0;
    // Creates the folder; on failure `error` says why.
    virtual bool createFolder(const QString& path, QString& error) = 0;
    // Writes the bytes at the end of the file, creating it when missing, and
    // closes it. On failure the file is left as it was where possible and
    // `error` says why.
    virtual bool append(const QString& path, const QByteArray& bytes, QString& error) = 0;
};

// Folder, then file: creates the folder when missing and appends the bytes.
bool lpAppendToFile(LpFiles& files, const QString& folder, const QString& path,
                    const QByteArray& bytes, QString& error);

// The PC's file system.
class QtLpFiles final : public LpFiles {
  public:
    bool folderExists(const QString& path) override;
    bool fileExists(const QString& path) override;
    bool createFolder(const QString& path, QString& error) override;
    bool append(const QString& path, const QByteArray& bytes, QString& error) override;
};

} // namespace kv
