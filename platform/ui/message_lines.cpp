#include "platform/ui/message_lines.h"

#include <QStringList>
#include <vector>

namespace {

// Characters a Japanese line may not start with.
const QString& NoLineStart() {
    static const QString chars =
        QStringLiteral("、。，．,.・：；？！:;?!‐ー…‥）」』】〕］｝〉》〙〗)]}>”’"
                       "ゝゞヽヾ々ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶんン");
    return chars;
}

// Characters a Japanese line may not end with.
const QString& NoLineEnd() {
    static const QString chars = QStringLiteral("（「『【〔［｛〈《〘〖([{<“‘");
    return chars;
}

// Letters, digits and the marks inside Latin words and numbers, which are never broken apart.
bool IsLatinWordPart(QChar ch) {
    return ch.unicode() < 0x80 && !ch.isSpace() && ch != u'(' && ch != u')' && ch != u'[' && ch != u']';
}

bool MayBreakBetween(QChar before, QChar after) {
    if (after.isLowSurrogate() || NoLineStart().contains(after) || NoLineEnd().contains(before)) {
        return false;
    }
    return !(IsLatinWordPart(before) && IsLatinWordPart(after));
}

// The line cut into the pieces between which it may be broken.
std::vector<QString> Pieces(const QString& line) {
    std::vector<QString> pieces;
    QString piece;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!piece.isEmpty() && MayBreakBetween(line[i - 1], line[i])) {
            pieces.push_back(piece);
            piece.clear();
        }
        piece += line[i];
    }
    if (!piece.isEmpty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

QString WithoutTrailingSpaces(QString line) {
    while (!line.isEmpty() && line.back().isSpace()) {
        line.chop(1);
    }
    return line;
}

} // namespace

QString BreakMessageLines(const QString& text, const std::function<int(QStringView)>& widthOf, int maxWidth) {
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        const qsizetype first = lines.size();
        if (widthOf(paragraph) <= maxWidth) {
            lines.push_back(paragraph);
            continue;
        }
        QString current;
        for (const QString& piece : Pieces(paragraph)) {
            const bool blank = piece.trimmed().isEmpty();
            // The space a break took the place of does not start the next line.
            if (blank && current.isEmpty() && lines.size() > first) {
                continue;
            }
            if (current.isEmpty() || widthOf(QString(current + piece)) <= maxWidth) {
                current += piece;
                continue;
            }
            lines.push_back(WithoutTrailingSpaces(current));
            current = blank ? QString() : piece;
        }
        lines.push_back(current);
    }
    return lines.join(u'\n');
}
