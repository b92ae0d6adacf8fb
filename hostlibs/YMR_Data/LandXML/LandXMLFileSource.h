#pragma once
// A LandXML file as the device of the stream reader, from which its point and face lists can
// be taken as bytes (LandXMLListScanner) instead.
//
// The reader gets the file in pieces: each ends right after the start tag of a point or face
// list (<Pnts>, <Faces>, with any prefix) and, while in a list, after every tag; so when the
// reader reports one of those tags, it has read exactly up to it (deliveredChars() equals its
// character offset) and take() can hand the bytes that follow to a scanner. What take() hands
// out the reader never gets; every other byte it gets unchanged and in order. A read error
// ends the file, as it does for a plain file device.

#include <QFile>
#include <QIODevice>

#include <functional>
#include <vector>

namespace kvo {

class LandXMLFileSource : public QIODevice
{
public:
    // Lines and characters of bytes taken, to put the reader's positions right.
    struct Taken
    {
        qint64 bytes = 0;
        qint64 lineBreaks = 0;
        qint64 lastLineBytes = 0; // after the last line break; all bytes when there is none
    };
    // Gets the bytes at the read position; returns where it stopped taking (within them) and
    // sets more when it needs more bytes to go on. fileEnd: no more bytes follow these.
    using Scan = std::function<const char*(const char* begin, const char* end, bool fileEnd, bool& more)>;

    explicit LandXMLFileSource(const QString& path);

    // Opens the file; false with its error.
    bool openFile(QString& error);
    qint64 fileSize() const { return m_file.size(); }
    bool isSequential() const override { return true; }

    // Inside a list, pieces end after every tag (see above).
    void setInList(bool inList);
    // True while the file reads as UTF-8 (no UTF-16 order mark, no zero byte, no malformed
    // sequence so far); only then do deliveredChars() count what the reader counts.
    bool utf8() const { return m_utf8; }
    // True when what the reader has been given holds a malformed UTF-8 sequence: given the
    // file in pieces, the reader may then report an early end of the file instead.
    bool malformed() const { return m_malformed; }
    // UTF-16 units of what the reader has been given (a leading UTF-8 order mark, which it
    // drops, is not counted).
    qint64 deliveredChars() const { return m_chars; }
    // True when what the reader has been given ends in "/>": the element it reported last is empty.
    bool endsInEmptyTag() const { return m_lastTwo[0] == '/' && m_lastTwo[1] == '>'; }

    // Runs scan over the bytes at the read position until it stops without asking for more,
    // reading on in the file as it asks; the bytes it took are skipped.
    Taken take(const Scan& scan);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    // Reads more of the file after the unread bytes; false at its end.
    bool fill();
    // The file position up to which the reader may be given bytes next.
    qint64 pieceEnd();
    void count(const char* begin, const char* end);

    QFile m_file;
    std::vector<char> m_buffer;
    size_t m_begin = 0, m_end = 0; // unread bytes in m_buffer
    qint64 m_position = 0;         // file position of m_buffer[m_begin]
    qint64 m_pieceEnd = -1;        // -1: to be found
    bool m_atEnd = false;
    bool m_inList = false;
    bool m_started = false;
    bool m_utf8 = true;
    bool m_malformed = false;
    qint64 m_chars = 0;
    int m_continuation = 0;                    // UTF-8 continuation bytes still due
    unsigned char m_low = 0x80, m_high = 0xBF; // the range of the next one
    char m_lastTwo[2] = {0, 0};
};

} // namespace kvo
