// SPDX-License-Identifier: GPL-3.0-or-later
// The language of the kit's own texts: Japanese, in which the sources write them, or
// English, from the translation compiled into the programs. It is chosen once, before
// the first text is made, for the window and the command line alike: the command line
// runs before any application object exists, where QObject::tr() would give the source,
// so texts are looked up here, through the translator itself. Qt's own texts follow
// Application::useQtTranslations().
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace platform {

// The first language of `uiLanguages` (as QLocale::uiLanguages() gives them, the user's
// first) among `available`, the languages the kit has texts for; English where they name
// none of them, as the C and POSIX locales do.
QLocale::Language languageOf(const QStringList& uiLanguages,
                             const QList<QLocale::Language>& available);

// Chooses the language of the kit's texts from the user's languages as Qt reads them
// (LANGUAGE first, also under the C locale, then LC_ALL, LC_MESSAGES and LANG), among
// Japanese and the languages whose texts are compiled in (translations/kit_LANGUAGE.ts),
// so that another language is one more file. Call it once, before any text is made.
void chooseLanguage();

// `source`, a text of the kit's own as the sources write it (UTF-8), of `context` (the
// program, or "platform"), in the chosen language; `disambiguation` tells apart one
// source text that is said otherwise in another language. The build's lupdate target
// finds the texts through this name, so give it string literals.
QString translated(const char* context, const char* source, const char* disambiguation = nullptr);

// `text`, a text of translated() with a "%1" for a file's name, as UTF-8 with `name` in
// that place byte for byte: a name is printed as it is, in whatever encoding it has.
std::string withName(const QString& text, std::string_view name);

} // namespace platform
