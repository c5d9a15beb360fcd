#include "app/JapaneseUiFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace tavrine {

QFont japaneseUiFont() {
    // Proportional faces first, so that captions are as wide as the window was laid out for.
    const QStringList preferred = {
        QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
        QStringLiteral("IPAPGothic"),         QString::fromUtf8("IPA Pゴシック"),
        QStringLiteral("VL PGothic"),         QStringLiteral("TakaoPGothic"),
        QStringLiteral("Noto Sans CJK JP"),   QStringLiteral("Noto Sans JP"),
        QStringLiteral("IPAGothic"),          QStringLiteral("Droid Sans Fallback"),
    };
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const QString& name : preferred)
        if (installed.contains(name, Qt::CaseInsensitive)) families.append(name);
    if (families.isEmpty()) families = preferred; // let the font matcher find what it can

    QFont font;
    font.setFamilies(families);
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace tavrine
