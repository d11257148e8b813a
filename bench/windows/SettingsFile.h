#pragma once
// The bench's settings in a file of INI form, read and written with QSettings:
// the entries of bench/core/Settings and the window's geometry. A file that cannot
// be read, or is not the bench's, is not used; nothing of it can crash the bench.

#include <QByteArray>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

#include "bench/core/Settings.h"

namespace wirelab {

// wirelab/wirelab.ini in the user's configuration folder ($XDG_CONFIG_HOME,
// else ~/.config).
QString UserSettingsPath();

struct tSettingsFile {
    bool Found = false;  // a file is there; with none, nothing is refused or ignored
    tSettingsRead Read;
    QByteArray Geometry;  // as saveGeometry wrote it; empty when there is none to use
};

// What the file at path holds.
tSettingsFile LoadSettingsFile(const QString& path);

// Replaces everything the file held (its folder is made when missing). Empty
// when written, else why not.
std::optional<std::string> SaveSettingsFile(const QString& path, const tBenchSettings& settings,
                                            const QByteArray& geometry);

// The frame of the window as saveGeometry keeps it at the head of its bytes;
// none for bytes of another form.
std::optional<QRect> SavedFrame(const QByteArray& geometry);
// The frame lies inside the available area of one of the screens present.
bool FitsAScreen(const QRect& frame);

}  // namespace wirelab
