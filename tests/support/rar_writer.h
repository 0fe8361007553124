#pragma once

// Small stored (uncompressed) RAR 4 and RAR 5 archives for tests: nothing free creates
// RAR, so the tests write the format themselves.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace zelvan::test {

struct RarEntry {
    RarEntry(QString name, QByteArray data, bool directory = false, int redirection = 0,
             QString linkTarget = {})
        : name(std::move(name)),
          data(std::move(data)),
          directory(directory),
          redirection(redirection),
          linkTarget(std::move(linkTarget)) {}

    QString name;  // "/" between folders
    QByteArray data;
    bool directory = false;
    // RAR 5 only: a link instead of a file, of the redirection kind (1 Unix symbolic
    // link, 4 hard link), pointing at `linkTarget`.
    int redirection = 0;
    QString linkTarget;
};

inline quint32 crc32Of(const QByteArray& bytes) {
    static quint32 table[256] = {};
    if (table[1] == 0) {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    }
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

inline void putLE(QByteArray& out, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

// RAR 4: marker, archive header, a file header with its data per entry, end block.
inline QByteArray makeRar4(const std::vector<RarEntry>& entries) {
    QByteArray out = QByteArray::fromRawData("Rar!\x1a\x07\x00", 7);
    out.detach();
    const auto block = [&](QByteArray body) {  // body from HEAD_TYPE on
        QByteArray header;
        putLE(header, crc32Of(body) & 0xFFFF, 2);
        header += body;
        return header;
    };
    QByteArray main;
    putLE(main, 0x73, 1);
    putLE(main, 0, 2);
    putLE(main, 13, 2);
    putLE(main, 0, 2);
    putLE(main, 0, 4);
    out += block(main);
    for (const RarEntry& e : entries) {
        QByteArray name = e.name.toLatin1();
        name.replace('/', '\\');
        QByteArray head;
        putLE(head, 0x74, 1);
        putLE(head, 0x8000 | (e.directory ? 0x00E0 : 0), 2);
        putLE(head, 32 + name.size(), 2);
        putLE(head, e.data.size(), 4);  // packed size
        putLE(head, e.data.size(), 4);  // unpacked size
        putLE(head, 2, 1);              // Windows
        putLE(head, crc32Of(e.data), 4);
        putLE(head, 0x5A210000u, 4);  // 2025-01-01 00:00 in DOS time
        putLE(head, 20, 1);           // version 2.0 to unpack
        putLE(head, 0x30, 1);         // stored
        putLE(head, name.size(), 2);
        putLE(head, e.directory ? 0x10 : 0x20, 4);
        head += name;
        out += block(head);
        out += e.data;
    }
    QByteArray end;
    putLE(end, 0x7B, 1);
    putLE(end, 0x4000, 2);
    putLE(end, 7, 2);
    out += block(end);
    return out;
}

inline void putVint(QByteArray& out, quint64 value) {
    do {
        quint8 byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.append(char(byte));
    } while (value);
}

// RAR 5: signature, main header, a file header with its data per entry, end header.
inline QByteArray makeRar5(const std::vector<RarEntry>& entries) {
    QByteArray out = QByteArray::fromRawData("Rar!\x1a\x07\x01\x00", 8);
    out.detach();
    const auto block = [&](const QByteArray& body) {  // body from the header type on
        QByteArray sized;
        putVint(sized, quint64(body.size()));
        sized += body;
        QByteArray header;
        putLE(header, crc32Of(sized), 4);
        header += sized;
        return header;
    };
    QByteArray main;
    putVint(main, 1);  // main archive header
    putVint(main, 0);  // header flags
    putVint(main, 0);  // archive flags
    out += block(main);
    for (const RarEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        QByteArray extra;
        if (e.redirection) {
            QByteArray record;
            putVint(record, 5);  // file system redirection
            putVint(record, quint64(e.redirection));
            putVint(record, 0);
            const QByteArray target = e.linkTarget.toUtf8();
            putVint(record, quint64(target.size()));
            record += target;
            putVint(extra, quint64(record.size()));
            extra += record;
        }
        QByteArray head;
        putVint(head, 2);                                  // file header
        putVint(head, extra.isEmpty() ? 0x0002 : 0x0003);  // a data area follows, and an extra area
        if (!extra.isEmpty()) putVint(head, quint64(extra.size()));
        putVint(head, quint64(e.data.size()));         // its size
        putVint(head, e.directory ? 0x0001 : 0x0004);  // directory, or data CRC32 present
        putVint(head, quint64(e.data.size()));         // unpacked size
        putVint(head, e.directory ? 0x10 : 0x20);      // attributes
        if (!e.directory) putLE(head, crc32Of(e.data), 4);
        putVint(head, 0);  // version 0, stored
        putVint(head, 0);  // Windows
        putVint(head, quint64(name.size()));
        head += name;
        head += extra;
        out += block(head);
        out += e.data;
    }
    QByteArray end;
    putVint(end, 5);
    putVint(end, 0);
    putVint(end, 0);
    out += block(end);
    return out;
}

// A hand-made zip entry, stored (not compressed): names as raw bytes with or without the
// UTF-8 flag, as Windows archivers write them, and sizes that may lie.
struct RawZipEntry {
    RawZipEntry(QByteArray name, QByteArray data, bool utf8Flag = false, qint64 declaredSize = -1)
        : name(std::move(name)),
          data(std::move(data)),
          utf8Flag(utf8Flag),
          declaredSize(declaredSize) {}

    QByteArray name;  // the bytes of the name as they stand in the archive
    QByteArray data;
    bool utf8Flag = false;
    qint64 declaredSize = -1;  // the unpacked size the headers claim; -1: the real one
};

inline QByteArray makeRawZip(const std::vector<RawZipEntry>& entries) {
    QByteArray out;
    QByteArray central;
    for (const RawZipEntry& e : entries) {
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32Of(e.data);
        const quint32 declared = quint32(e.declaredSize >= 0 ? e.declaredSize : e.data.size());
        const int flags = e.utf8Flag ? 0x0800 : 0;
        putLE(out, 0x04034b50u, 4);
        putLE(out, 20, 2);
        putLE(out, flags, 2);
        putLE(out, 0, 2);       // stored
        putLE(out, 0, 2);       // time
        putLE(out, 0x5A21, 2);  // date
        putLE(out, crc, 4);
        putLE(out, e.data.size(), 4);
        putLE(out, declared, 4);
        putLE(out, e.name.size(), 2);
        putLE(out, 0, 2);
        out += e.name;
        out += e.data;

        putLE(central, 0x02014b50u, 4);
        putLE(central, 20, 2);  // made by: MS-DOS
        putLE(central, 20, 2);
        putLE(central, flags, 2);
        putLE(central, 0, 2);
        putLE(central, 0, 2);
        putLE(central, 0x5A21, 2);
        putLE(central, crc, 4);
        putLE(central, e.data.size(), 4);
        putLE(central, declared, 4);
        putLE(central, e.name.size(), 2);
        putLE(central, 0, 2);
        putLE(central, 0, 2);
        putLE(central, 0, 2);
        putLE(central, 0, 2);
        putLE(central, 0x20, 4);
        putLE(central, offset, 4);
        central += e.name;
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    putLE(out, 0x06054b50u, 4);
    putLE(out, 0, 2);
    putLE(out, 0, 2);
    putLE(out, entries.size(), 2);
    putLE(out, entries.size(), 2);
    putLE(out, central.size(), 4);
    putLE(out, centralOffset, 4);
    putLE(out, 0, 2);
    return out;
}

}  // namespace zelvan::test
