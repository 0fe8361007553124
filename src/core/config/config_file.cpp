#include "core/config/config_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/base/error.h"
#include "core/formats/text_codec.h"
#include "core/os/files.h"

namespace zelvan {

ConfigFile ConfigFile::fromBytes(const QByteArray& bytes) {
    ConfigFile file;
    const QString text = decodeCp1251(bytes);
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            file.lines_.append(line);
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty()) file.lines_.append(line);
    return file;
}

ConfigFile ConfigFile::load(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        throw ConfigError(QStringLiteral("Файл налаштувань \"%1\" не знайдено.")
                              .arg(QDir::toNativeSeparators(path)));
    }
    // The user may name the file through a link, but a FIFO or a device never holds the
    // program, and a configuration is a few kilobytes at the most.
    QByteArray bytes;
    try {
        bytes = readRegularFile(path, kConfigFileLimit, Links::Followed);
    } catch (const ZelvanError& error) {
        throw ConfigError(QStringLiteral("Файл налаштувань не прочитано. %1").arg(error.message()));
    }
    // A zero byte never occurs in a text file of code page 1251: the file is damaged
    // or is something else, and its "values" must not be taken for settings.
    if (bytes.contains('\0')) {
        throw ConfigError(
            QStringLiteral("Файл налаштувань \"%1\" пошкоджено: це не текстовий файл.")
                .arg(QDir::toNativeSeparators(path)));
    }
    return fromBytes(bytes);
}

int ConfigFile::indexOf(const QString& key) const {
    for (int i = 0; i < lines_.size(); ++i) {
        const QString& line = lines_.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString ConfigFile::value(const QString& key) const {
    const int i = indexOf(key);
    if (i < 0) return {};
    const QString& line = lines_.at(i);
    return line.mid(line.indexOf(u'=') + 1);
}

void ConfigFile::removeKey(const QString& key) {
    for (int i = indexOf(key); i >= 0; i = indexOf(key)) lines_.removeAt(i);
}

bool ConfigFile::contains(const QString& key) const {
    return indexOf(key) >= 0;
}

QString ConfigFile::valueProblem(const QString& key, const QString& value) {
    if (!value.contains(u'\r') && !value.contains(u'\n') && !value.contains(QChar(u'\0')))
        return {};
    QString shown = value;
    shown.replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(QChar(u'\0'), QStringLiteral("\\0"));
    return QStringLiteral(
               "Значення \"%1\" для %2 містить знак кінця рядка або нульовий символ; у файл "
               "налаштувань "
               "його записати не можна, і налаштування не змінено.")
        .arg(shown, key);
}

void ConfigFile::setValue(const QString& key, const QString& value) {
    // A line break in a value would add a line of its own to the file: a key that
    // nobody wrote, such as another server for the FTP account.
    if (const QString problem = valueProblem(key, value); !problem.isEmpty())
        throw ConfigError(problem);
    const int i = indexOf(key);
    if (value.isEmpty()) {
        if (i >= 0) lines_.removeAt(i);
        return;
    }
    if (i >= 0) {
        // The line keeps the key as it was written; only the value changes.
        const QString& line = lines_.at(i);
        lines_[i] = line.left(line.indexOf(u'=') + 1) + value;
    } else {
        lines_.append(key + u'=' + value);
    }
}

QByteArray ConfigFile::toBytes() const {
    QString text;
    for (const QString& line : lines_) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    const auto bytes = encodeCp1251(text);
    if (!bytes) {
        throw ConfigError(QStringLiteral(
            "Налаштування не збережено: значення містить символи, яких немає в кодовій "
            "сторінці Windows-1251. Оберіть папку, у назві якої лише українські або "
            "латинські літери, цифри та знаки."));
    }
    return *bytes;
}

void ConfigFile::save(const QString& path) const {
    // The file may hold the FTP password: its owner alone reads it.
    writeFileAtomically(path, toBytes(), {.permissions = kPrivateFile});
}

QString resolveConfigPath(const QString& programDir, const QString& userConfigDir) {
    const QFileInfo dirInfo(programDir);
    return resolveConfigPath(programDir, dirInfo.isDir() && dirInfo.isWritable(), userConfigDir);
}

QString resolveConfigPath(const QString& programDir, bool programDirWritable,
                          const QString& userConfigDir) {
    // A file in the program's folder wins even when the folder is read-only (an
    // administrator may have put it there for every user).
    const QString inProgramDir = QDir(programDir).filePath(kConfigFileName);
    if (QFileInfo::exists(inProgramDir) || programDirWritable) return inProgramDir;
    return QDir(userConfigDir).filePath(kConfigFileName);
}

QString userConfigFolder(const QString& xdgConfigHome, const QString& home) {
    const QString base = QDir::isAbsolutePath(xdgConfigHome)
                             ? xdgConfigHome
                             : QDir(home).filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("zelvan"));
}

QString defaultConfigPath() {
    const QString userDir =
        userConfigFolder(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
    // An installed program (its data in share/zelvan beside its bin folder) never writes
    // into the system's folder of programs, not even when run by root.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QFileInfo programFolder(programDir);
    const bool installed = QFileInfo(programDir + QStringLiteral("/../share/zelvan")).isDir();
    const QString path = resolveConfigPath(
        programDir, !installed && programFolder.isDir() && programFolder.isWritable(), userDir);
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == QDir(userDir).absolutePath() && !QFileInfo::exists(folder)) {
        makePrivateFolder(folder);
    }
    return path;
}

}  // namespace zelvan
