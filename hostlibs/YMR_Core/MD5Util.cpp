/*
 * Hashes a block of memory with Qt's MD5 and returns the digest as hex text.
 */
#include "YMR_Core/MD5Util.h"

#include <QCryptographicHash>

#include <algorithm>

namespace kvo {

std::wstring MD5Util::Calculate(const void* data, size_t size)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const char* bytes = static_cast<const char*>(data);
    // Fed in pieces: the hash takes an int count.
    for (size_t done = 0; done < size;) {
        // A piece is at most 2^30 bytes, which fits an int: 3 GiB takes three rounds.
        const int piece = static_cast<int>(std::min<size_t>(size - done, 1u << 30));
        hash.addData(bytes + done, piece);
        done += static_cast<size_t>(piece);
    }
    return QString::fromLatin1(hash.result().toHex()).toStdWString();
}

} // namespace kvo
