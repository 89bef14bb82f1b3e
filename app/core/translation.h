#pragma once
// The interface language: one translator, holding "lang/nuv_<code>.qm" while one is loaded.

#include <QString>

class QTranslator;

// programDir + "/lang"
QString translationFolder(const QString& programDir);

// Removes the translator from the application, loads "nuv_" + code from the translation
// folder with the framework's standard lookup and installs it when that succeeded. A missing
// file leaves it uninstalled, so the English source texts show. A code holding a path
// separator names no file. True when a translation is installed.
bool switchTranslation(QTranslator& translator, const QString& programDir, const QString& code);

// Qt's own texts (file dialogs, standard buttons) in the language of code: "qtbase_<locale>"
// from programDir + "/translations" (the Windows program folder), otherwise from Qt's own
// translation folder (Debian's qttranslations5-l10n). Replaces what translator held; a
// language without such a file, or English, leaves it uninstalled. True when installed.
bool switchQtTranslation(QTranslator& translator, const QString& programDir, const QString& code);
