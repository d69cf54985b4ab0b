/*
 * Finds an option's texts by its member pointer and joins them into a tooltip.
 */
#include "remap/load_options.h"

#include <algorithm>

const LoadOptionText& loadOptionText(bool RemapOptions::*option) {
    // The option must have a row in the table.
    return *std::ranges::find(LoadOptionTexts, option, &LoadOptionText::option);
}

QString loadOptionToolTip(const LoadOptionText& text) {
    const QString whenOn = QString::fromUtf8(text.whenOn);
    if (*text.whenOff == '\0') return whenOn;
    return whenOn + QStringLiteral(" Off: ") + QString::fromUtf8(text.whenOff);
}
