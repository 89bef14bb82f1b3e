#include "translation.h"

#include <QCoreApplication>
#include <QTranslator>

QString translationFolder(const QString& programDir) {
    return programDir + QStringLiteral("/lang");
}

bool switchTranslation(QTranslator& translator, const QString& programDir, const QString& code) {
    if (!translator.isEmpty()) QCoreApplication::removeTranslator(&translator);
    // The code comes from a text file: it chooses a file name, never a folder.
    const bool plainName = !code.contains(QLatin1Char('/')) && !code.contains(QLatin1Char('\\'));
    if (!plainName ||
        !translator.load(QStringLiteral("nuv_") + code, translationFolder(programDir))) {
        // A failed load has already emptied the translator.
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}
