// SPDX-License-Identifier: GPL-3.0-or-later
#include "Language.h"

#include <QDir>
#include <QStringView>
#include <QTranslator>

namespace platform {

namespace {

// The texts of each language but Japanese, compiled into the program as kit_LANGUAGE.qm
// (LANGUAGE its ISO 639 code); nothing is read from beside the program or from the
// working folder.
const QString textsFolder = QStringLiteral(":/i18n");

// Empty for Japanese, whose texts are the sources'. Loaded once, before any other
// thread runs, and only read afterwards; never destroyed, as a thread may still make a
// text while the program ends.
QTranslator& translator()
{
    static QTranslator* const texts = new QTranslator;
    return *texts;
}

// The file of the texts of `language`.
QString textsOf(QLocale::Language language)
{
    return textsFolder + QStringLiteral("/kit_") + QLocale::languageToCode(language) +
           QStringLiteral(".qm");
}

} // namespace

QLocale::Language languageOf(const QStringList& uiLanguages,
                             const QList<QLocale::Language>& available)
{
    for (const QString& name : uiLanguages) {
        const QLocale::Language language = QLocale(name).language();
        if (available.contains(language))
            return language;
    }
    return QLocale::English;
}

void chooseLanguage()
{
    QList<QLocale::Language> available{QLocale::Japanese};
    for (const QString& file : QDir(textsFolder).entryList({QStringLiteral("kit_*.qm")})) {
        const QStringView code = QStringView(file).sliced(4).chopped(3);
        available << QLocale::codeToLanguage(code);
    }
    const QLocale::Language language = languageOf(QLocale::system().uiLanguages(), available);
    // The texts are part of the program: where they would not load, which is a fault of
    // the build that the tests' English rows catch, the sources' texts stand.
    if (language != QLocale::Japanese)
        (void)translator().load(textsOf(language));
}

std::string withName(const QString& text, std::string_view name)
{
    std::string bytes = text.toStdString();
    if (const std::size_t at = bytes.find("%1"); at != std::string::npos)
        bytes.replace(at, 2, name);
    return bytes;
}

QString translated(const char* context, const char* source, const char* disambiguation)
{
    const QString text = translator().translate(context, source, disambiguation);
    return text.isEmpty() ? QString::fromUtf8(source) : text;
}

} // namespace platform
