// The CityGML batch slicer on arbitrary bytes: it must hand out batches or refuse with a reason,
// never crash, hang or read past its file; each batch is the root's start tag, members and end tag.
#include "FME/CityGmlSlicer.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file for every input, in memory where the system offers it: the slicer reads files,
    // and making or truncating one on disk per input costs more than the slicing.
    static QTemporaryFile file(QDir(QStringLiteral("/dev/shm")).exists()
                                   ? QStringLiteral("/dev/shm/fuzz_CityGmlSlicer_XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/fuzz_CityGmlSlicer_XXXXXX"));
    if ((!file.isOpen() && !file.open()) || !file.resize(0) || !file.seek(0) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size) ||
        !file.flush()) {
        return 0;
    }
    fme::CityGmlSlicer slicer(file.fileName().toStdWString());
    std::string error;
    if (!slicer.open(error)) {
        if (error.empty() && !slicer.otherEncoding()) {
            std::abort(); // a refusal without a reason
        }
        return 0;
    }
    std::string document;
    size_t members = 0;
    // Two members a batch, so that inputs reach several batches; every call reads on or ends.
    for (int batches = 0; slicer.next(2, document, members, error); ++batches) {
        if (members == 0 || document.compare(0, 5, "<?xml") != 0 || batches > static_cast<int>(size)) {
            std::abort();
        }
    }
    return 0;
}
