// SPDX-License-Identifier: GPL-3.0-or-later
#include "Language.h"

#include <QLocale>
#include <QTranslator>

namespace platform {

namespace {

// The English texts, compiled into the program (translations/kit_en.ts); nothing is
// read from beside the program or from the working folder.
constexpr const char* englishTexts = ":/i18n/kit_en.qm";

// Empty for Japanese, whose texts are the sources'. Loaded once, before any other
// thread runs, and only read afterwards; never destroyed, as a thread may still make a
// text while the program ends.
QTranslator& translator()
{
    static QTranslator* const texts = new QTranslator;
    return *texts;
}

} // namespace

Language languageOf(const QStringList& uiLanguages)
{
    for (const QString& name : uiLanguages) {
        switch (QLocale(name).language()) {
        case QLocale::Japanese:
            return Language::japanese;
        case QLocale::English:
            return Language::english;
        default:
            break;
        }
    }
    return Language::english;
}

void chooseLanguage()
{
    // The texts are part of the program: where they would not load, which is a fault of
    // the build that the tests' English rows catch, the sources' texts stand.
    if (languageOf(QLocale::system().uiLanguages()) == Language::english)
        (void)translator().load(QString::fromLatin1(englishTexts));
}

QString translated(const char* context, const char* source, const char* disambiguation)
{
    const QString text = translator().translate(context, source, disambiguation);
    return text.isEmpty() ? QString::fromUtf8(source) : text;
}

} // namespace platform
