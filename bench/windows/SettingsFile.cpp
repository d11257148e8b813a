#include "bench/windows/SettingsFile.h"

#include <QDataStream>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaType>
#include <QScreen>
#include <QSettings>
#include <QVariant>

namespace wirelab {

namespace {

const QString kGeometry = QString::fromLatin1(kGeometryKey.data(), kGeometryKey.size());

// Why QSettings could not read the file; "" when it could.
std::string ReadRefusal(QSettings::Status status) {
    switch (status) {
        case QSettings::NoError:
            return "";
        case QSettings::AccessError:
            return "it cannot be read";
        case QSettings::FormatError:
            return "it cannot be read as a settings file";
    }
    return "it cannot be read";
}

// Only texts are entries; a list or bytes where a text belongs is kept as none.
tSettingsEntries EntriesOf(const QSettings& file) {
    tSettingsEntries entries;
    for (const QString& key : file.allKeys()) {
        if (key == kGeometry) continue;
        const QVariant value = file.value(key);
        entries[key.toStdString()] = value.typeId() == QMetaType::QString
                                         ? std::optional(value.toString().toStdString())
                                         : std::nullopt;
    }
    return entries;
}

// The geometry when it is one and fits a screen; a place on a screen that is
// gone, or a size larger than any screen, leaves the window where it starts.
void ReadGeometry(const QSettings& file, tSettingsFile& loaded) {
    if (!file.contains(kGeometry)) return;
    const QVariant value = file.value(kGeometry);
    const std::optional<QRect> frame =
        value.typeId() == QMetaType::QByteArray ? SavedFrame(value.toByteArray()) : std::nullopt;
    if (!frame) {
        loaded.Read.Ignored.emplace_back(kGeometryKey);
        return;
    }
    if (FitsAScreen(*frame)) loaded.Geometry = value.toByteArray();
}

}  // namespace

QString UserSettingsPath() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "wirelab", "wirelab").fileName();
}

tSettingsFile LoadSettingsFile(const QString& path) {
    tSettingsFile loaded;
    loaded.Found = QFileInfo::exists(path);
    if (!loaded.Found) return loaded;
    const QSettings file(path, QSettings::IniFormat);
    const std::string refusal = ReadRefusal(file.status());
    if (!refusal.empty()) {
        loaded.Read.Refused = refusal;
        return loaded;
    }
    loaded.Read = ReadSettings(EntriesOf(file));
    if (loaded.Read.Refused.empty()) ReadGeometry(file, loaded);
    return loaded;
}

std::optional<std::string> SaveSettingsFile(const QString& path, const tBenchSettings& settings,
                                            const QByteArray& geometry) {
    QSettings file(path, QSettings::IniFormat);
    // Keys of a file that was not the bench's, or of another format, go.
    file.clear();
    for (const auto& [key, value] : WriteSettings(settings))
        file.setValue(QString::fromStdString(key), QString::fromStdString(value.value_or("")));
    file.setValue(kGeometry, geometry);
    file.sync();
    if (file.status() == QSettings::NoError) return std::nullopt;
    return path.toStdString() + ": the settings could not be written";
}

// saveGeometry writes, with a stream of version Qt 4.0: a magic number, a
// major and a minor version, then the frame. Major versions 1 to 3 keep that
// head; the settings test checks it against the window.
std::optional<QRect> SavedFrame(const QByteArray& geometry) {
    constexpr quint32 kMagic = 0x1D9D0CB;
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    stream >> magic >> major >> minor >> frame;
    if (stream.status() != QDataStream::Ok || magic != kMagic || major < 1 || major > 3 ||
        !frame.isValid())
        return std::nullopt;
    return frame;
}

bool FitsAScreen(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(frame)) return true;
    }
    return false;
}

}  // namespace wirelab
