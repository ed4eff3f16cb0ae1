// The lines of a message box's text, broken as Japanese text is set. A Qt label breaks a long line
// wherever Unicode allows, which puts "ん" or "。" at the start of a line ("できませ" / "ん。");
// the prompt service breaks the text itself instead, so that the label never has to.
#pragma once

#include <QString>
#include <QStringView>
#include <functional>

// The text with each of its lines (the program's own breaks stay) broken further where it is wider
// than maxWidth, as measured by widthOf. A line never starts with a character that may not begin
// one (、。 and other punctuation, closing brackets, small kana, ん, the long vowel mark) and never
// ends with an opening bracket; Latin words and numbers stay whole. A piece that cannot be broken
// by these rules and is still too wide keeps a line of its own.
QString BreakMessageLines(const QString& text, const std::function<int(QStringView)>& widthOf, int maxWidth);
