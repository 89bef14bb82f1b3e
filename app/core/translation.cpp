#include "translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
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

bool switchQtTranslation(QTranslator& translator, const QString& programDir, const QString& code) {
    if (!translator.isEmpty()) QCoreApplication::removeTranslator(&translator);
    // The program's language codes are three letters; Qt's files name the locale.
    static const struct {
        const char* code;
        const char* locale;
    } locales[] = {{"rus", "ru"}};
    QString locale;
    for (const auto& l : locales)
        if (code == QLatin1String(l.code)) locale = QLatin1String(l.locale);
    if (locale.isEmpty()) return false;
    const QString name = QStringLiteral("qtbase_") + locale;
    for (const QString& folder : {programDir + QStringLiteral("/translations"),
                                  QLibraryInfo::location(QLibraryInfo::TranslationsPath)})
        if (translator.load(name, folder)) return QCoreApplication::installTranslator(&translator);
    return false;
}
