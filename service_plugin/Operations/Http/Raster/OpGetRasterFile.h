#pragma once
// Downloads one object into the model's files folder: the key's part from its fourth "/" on
// (the texture folder and the file name) below "Resources/TerrainTextures". The file is written
// to a temporary file beside it as it arrives (at most FileReplyLimit bytes; named as
// TextureFolder::StagedName gives, the folder held for staging meanwhile) and flushed and renamed
// over the old one only when complete; its times are then set to the given timestamp (the object's store
// date). The folders on the way are real folders of the model, never links (TextureFolder).
//
// A key whose part would leave the texture folder (empty, "." or ".." parts, backslashes, fewer
// than four "/") is refused and nothing is written; so is a failure to write. Both make Execute
// return false with the reason as message. With a network error nothing is written.

#include "service_plugin/Operations/Http/Raster/RasterOperation.h"

#include <QPointer>

#include <memory>

namespace kvo {

class RasterDownloadBatch;

class YMR_SERVICE_EXPORT OpGetRasterFile : public RasterOperation
{
    Q_OBJECT
public:
    OpGetRasterFile();
    ~OpGetRasterFile() override;

    using RasterOperation::Initialize;
    // progress (not owned, may be null) has a slot Update(qint64, qint64).
    void Initialize(const AccessInfo& access, const QString& storeRoot, const QString& objectKey,
                    const QString& modelFolder, const QDateTime& timestamp, QObject* progress);
    bool Execute() override;
    bool IsFileTransfer() const override { return true; }

    // The file the object goes to; empty when the key is refused.
    QString GetLocalPath() const;

    // The cap of one object's download (written to disk as it arrives) when its size is unknown.
    static constexpr qint64 FileReplyLimit = 1024LL * 1024 * 1024;
    // The object's size as the store listed it: a longer reply is stopped. 0: unknown.
    void SetExpectedSize(qint64 bytes) { m_expectedSize = bytes; }
    // Not owned, may be null (the default, also after Initialize): with a batch the file is
    // written under a temporary name and handed to the batch, whose Commit puts it in place; its
    // folder is made and checked once per batch.
    void SetBatch(RasterDownloadBatch* batch) { m_batch = batch; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;
    QString BrokenReplyMessage(const QString& reason) const override;
    void AppendObjectPath(QString& url) const override;
    qint64 ReplyLimit() const override { return m_expectedSize > 0 ? m_expectedSize : FileReplyLimit; }
    QString ReplyFilePath(QNetworkReply* reply, QString& why) override;
    std::unique_ptr<QFileDevice> OpenReplyFile(const QString& path, QString& why) override;
    bool PlaceReplyFile(QFileDevice& file) override;

private:
    static const QString CurrentVersion;
    QString m_objectKey;
    QString m_modelFolder;
    QDateTime m_timestamp;
    // The file's place, made once from the key (empty when refused).
    QString m_localPath;
    QPointer<QObject> m_progress;
    qint64 m_expectedSize = 0;
    RasterDownloadBatch* m_batch = nullptr;
    void dropStaged();
    // The temporary file of a batch download once written whole, and its open descriptor, until
    // both go to the batch.
    QString m_staged;
    int m_stagedFd = -1;
    // A lone download's hold of its folder for staging (TextureFolder::HoldForStaging), or -1.
    int m_folderHold = -1;
    void releaseFolder();
};

} // namespace kvo
