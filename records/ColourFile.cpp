/*
 * Converts the colour examples to and from the colours file's text, and loads or saves that file
 * by path. writeColourFile writes the header line and then one line per example, with every leaf
 * example before every not-leaf one. The order within each kind survives a round trip, but any
 * mixing of the two kinds does not. readColourFile checks the header, skips blank lines and stops
 * at the first bad line, giving its number counted from 1. loadColourFile reads the bytes under a
 * size cap, parses them and names the source by path and by a SHA-256 of exactly those bytes.
 */
#include "records/ColourFile.h"

#include "core/AtomicFile.h"
#include "core/FileReading.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QList>

namespace verimetra {

namespace {

constexpr QByteArrayView Header = "verimetra colours 1";

class ColourFileText
{
    Q_DECLARE_TR_FUNCTIONS(ColourFile)

public:
    static QString notColours() { return tr("the file is not a Verimetra colours file"); }
    static QString badLine()
    {
        return tr("the line is neither \"leaf R,G,B\" nor \"not-leaf R,G,B\" with R, G and B "
                  "from 0 to 255");
    }
    static QString tooLarge()
    {
        return tr("the file is larger than %1 KiB, larger than a colours file is")
            .arg(MaxColourFileBytes / 1024);
    }
    static QString tooMany()
    {
        return tr("the file holds more than %1 examples").arg(MaxColourExamples);
    }
};

// Reads one colour channel of one to three decimal digits after trimming blanks: " 07 " gives 7,
// while "256", "1000", "-1" and "" are refused. value may be changed even when false is returned.
bool readChannel(QByteArrayView text, int& value)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 3) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

} // namespace

QByteArray writeColourFile(const ColourExamples& examples)
{
    QByteArray out = Header.toByteArray() + '\n';
    const auto write = [&out](const char* kind, QRgb c) {
        out += kind;
        out += ' ' + QByteArray::number(qRed(c)) + ',' + QByteArray::number(qGreen(c)) + ',' +
               QByteArray::number(qBlue(c)) + '\n';
    };
    for (const QRgb c : examples.leaf) {
        write("leaf", c);
    }
    for (const QRgb c : examples.notLeaf) {
        write("not-leaf", c);
    }
    return out;
}

Result<ColourExamples> readColourFile(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.front().trimmed() != Header) {
        return failed(ColourFileText::notColours(), 1);
    }
    ColourExamples examples;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int line = int(i + 1);
        const QByteArray text = lines[i].trimmed();
        if (text.isEmpty()) {
            continue;
        }
        // The kind is the text before the first space; with no space the kind is empty and the
        // line is refused. The rest splits on commas and readChannel trims each part, so "leaf
        // 122, 30 ,75" is read.
        const qsizetype space = text.indexOf(' ');
        const QByteArray kind = text.left(space < 0 ? 0 : space);
        const QList<QByteArray> channels = text.mid(space + 1).split(',');
        int rgb[3] = {0, 0, 0};
        bool ok = space > 0 && channels.size() == 3 && (kind == "leaf" || kind == "not-leaf");
        for (int c = 0; ok && c < 3; ++c) {
            ok = readChannel(channels[c], rgb[c]);
        }
        if (!ok) {
            return failed(ColourFileText::badLine(), line);
        }
        // The count is checked before appending, so MaxColourExamples examples are accepted and
        // the line of the next one fails.
        if (examples.leaf.size() + examples.notLeaf.size() == MaxColourExamples) {
            return failed(ColourFileText::tooMany(), line);
        }
        (kind == "leaf" ? examples.leaf : examples.notLeaf).append(qRgb(rgb[0], rgb[1], rgb[2]));
    }
    return examples;
}

Result<ColourFileContents> loadColourFile(const QString& path)
{
    Result<QByteArray> bytes = readFileBytes(path, MaxColourFileBytes);
    if (!bytes.ok()) {
        return failed(bytes.error());
    }
    // A file over MaxColourFileBytes (64 KiB) fails here, with no line number and before any
    // parsing.
    if (bytes.value().size() > MaxColourFileBytes) {
        return failed(ColourFileText::tooLarge());
    }
    Result<ColourExamples> examples = readColourFile(bytes.value());
    if (!examples.ok()) {
        return failed(examples.error(), examples.errorLine());
    }
    ColourFileContents contents;
    contents.examples = examples.take();
    // The hash covers the bytes as read, so any change to the file, even an added blank line,
    // changes the source text.
    contents.source = colourRuleText(
        contents.examples, path,
        QString::fromLatin1(
            QCryptographicHash::hash(bytes.value(), QCryptographicHash::Sha256).toHex()));
    return contents;
}

Outcome saveColourFile(const QString& path, const ColourExamples& examples)
{
    return saveAtomically(path, writeColourFile(examples));
}

} // namespace verimetra
