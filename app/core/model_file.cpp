/*
 * Turns model files into plain values and builds the style text for a model's buttons.
 * modelFileNames() lists the files, readModelFile() sorts one file's lines into fields, and
 * parseModelKey() takes apart an entry that was kept raw in keys. No state is held between calls,
 * and malformed input gives defaults instead of an error.
 */
#include "model_file.h"

#include "event_code.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

QStringList modelFileNames(const QString& modelsDir) {
    // Plain files only: a symbolic link is not one, even when it leads to a model file.
    return QDir(modelsDir).entryList({QStringLiteral("*.um")}, QDir::Files | QDir::NoSymLinks,
                                     QDir::Name | QDir::IgnoreCase | QDir::Reversed);
}

ModelFile readModelFile(const QString& modelsDir, const QString& fileName) {
    ModelFile model;
    model.fileName = fileName;
    QFile file(modelsDir + QLatin1Char('/') + fileName);
    // The caller tells an unreadable file from an empty one by opened alone, as both leave the
    // other values empty.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return model;
    model.opened = true;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    for (;;) {
        const QString line = in.readLine();
        // Past the end readLine() gives a null string, which is empty as well, so one test ends
        // the loop in both cases.
        if (line.isEmpty()) break; // an empty line or the end
        if (line.startsWith(QLatin1String("name="))) {
            model.name = line.mid(5);
            model.names << model.name;
            // Set even for a bare "name=", so a present but empty value differs from a missing
            // line.
            model.hasName = true;
        } else if (line.startsWith(QLatin1String("image="))) {
            model.image = line.mid(6);
            model.hasImage = true;
        } else if (line.startsWith(QLatin1String("logo="))) {
            model.logo = line.mid(5);
            model.hasLogo = true;
        } else if (line.startsWith(QLatin1String("keyx="))) {
            model.keys << line.mid(5);
        }
    }
    return model;
}

ModelKey parseModelKey(const QString& value) {
    const QStringList fields = value.split(QLatin1Char(','));
    ModelKey key;
    // value() gives an empty string past the end of the list, so short input needs no length
    // check. "10,20,5,Left,x" gives x 10, y 20, code 5 and name "Left"; "10" alone leaves y and
    // code 0.
    key.x = fields.value(0).toInt();
    key.y = fields.value(1).toInt();
    key.code = fields.value(2).toUInt();
    key.name = fields.value(3);
    return key;
}

QString buttonShapeSuffix(uint32_t code) {
    switch (code) {
    case codes::kMiddleButton:
        return QString();
    case codes::kWheelForward:
        return QStringLiteral("QPushButton {border-top-left-radius: 15px;border-top-right-radius: "
                              "15px;border-bottom-left-radius: 5px;border-bottom-right-radius: "
                              "5px;}");
    case codes::kWheelBackward:
        return QStringLiteral("QPushButton {border-top-left-radius: 5px;border-top-right-radius: "
                              "5px;border-bottom-left-radius: 15px;border-bottom-right-radius: "
                              "15px;}");
    default:
        return QStringLiteral("QPushButton {border-radius: 15px;}");
    }
}

QString styleUrl(const QString& path) {
    QString quoted = path;
    // Backslashes go first: done second, this would also double the ones put before quotes. The
    // name a"b becomes "a\"b" with its outer quotes.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
